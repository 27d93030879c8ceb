#!/bin/sh
# Builds the release preset and prints the benchmark table (bench/run_bench.sh). Installs
# nothing: the Debian packages come from scripts/install-deps.sh.
#
#   scripts/bench.sh [--smoke]
set -eu

case ${1-} in
    "" | --smoke) ;;
    *) echo "usage: scripts/bench.sh [--smoke]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
# The build's own lines would break the table: they go to standard error.
cmake --preset release >&2
cmake --build --preset release --target kv5_benches >&2
exec bench/run_bench.sh build/release "$@"
