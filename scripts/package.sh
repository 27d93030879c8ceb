#!/usr/bin/env bash
# Builds the Debian package with CPack's DEB generator and prints the .deb's path last.
#
#   scripts/package.sh            reuses the default preset's build (build/default)
#   scripts/package.sh DIR        a build of its own in DIR, without tests
#
# The package installs under /usr, so the build is configured with that prefix (the
# systemd unit and the desktop entry name the installed program).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -eq 0 ]]; then
  build=build/default
  cmake --preset default -DCMAKE_INSTALL_PREFIX=/usr >&2
else
  build=$1
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DKV5_BUILD_TESTS=OFF -DKV5_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" >&2
(cd "$build" && cpack -G DEB >&2)
ls -t "$build"/kv5manager_*.deb | head -n 1
