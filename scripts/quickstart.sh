#!/usr/bin/env bash
# The two Quick start commands of the README:
#   scripts/quickstart.sh demo   install what the programs need, build them, run the demo
#   scripts/quickstart.sh test   install what the tests need too, build everything, run every
#                                test: the unit tests first, so that a fault there is told
#                                before the long build of the rest
# Both build in build/default (the `default` preset), so the test command after the demo
# compiles only what the demo did not.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stage.sh
what=${1:-}
case "$what" in
  demo|test) ;;
  *) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac

if [[ "$what" == demo ]]; then
  stage "install packages" scripts/install-deps.sh
  stage "configure" cmake --preset default -DKV5_BUILD_TESTS=OFF -DKV5_BUILD_BENCH=OFF
  stage "build the programs" cmake --build --preset default --target demo_programs
  stage "demo" scripts/demo.sh build/default
  stage_summary
  exit 0
fi

stage "install packages" scripts/install-deps.sh --tests
stage "configure" cmake --preset default
stage "build the unit tests" cmake --build --preset default --target tests_unit
stage "unit tests" ctest --preset default -L unit
stage "build everything" cmake --build --preset default
stage "all other tests" ctest --preset default -LE unit
stage_summary
