#!/usr/bin/env bash
# Makes the pictures of the manager's windows in docs/screenshots/ again: builds
# kv5-screenshots (in build/default, configured with the default preset when it is not yet)
# and runs it without a desktop, against two simulated registers.
#   scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
out=docs/screenshots

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  if [[ "$build" == build/default ]]; then
    cmake --preset default
  else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
fi
cmake --build "$build" --target kv5-screenshots

# Drawn into a scratch folder first: a failed run leaves the committed pictures as they were.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/screenshots/kv5-screenshots" "$work" --sim "$build/sim/korvel-sim"
mkdir -p "$out"
# Only the pictures drawn here are replaced: others in the folder (the web example's) stay.
cp "$work"/*.png "$out"/
echo "pictures in $out/:"
ls "$out"
