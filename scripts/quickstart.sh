#!/usr/bin/env bash
# The two Quick start commands of the README:
#   scripts/quickstart.sh demo   install dependencies, build, run the demo
#   scripts/quickstart.sh test   install dependencies, build, run every test
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-}
case "$what" in
  demo|test) ;;
  *) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default

if [[ "$what" == demo ]]; then
  exec scripts/demo.sh build/default
fi
ctest --preset default
