#!/bin/sh
# Builds the release preset's kv5_soak and runs it: the manager under four paced ports and
# twenty tills for N minutes (60 unless told), its memory and descriptors sampled, every
# check accounted for against the simulators' registers. Rows on standard output, progress
# and failures on standard error. Installs nothing.
#
#   scripts/soak.sh [--minutes N | --smoke]
set -eu

usage() {
    echo "usage: scripts/soak.sh [--minutes N | --smoke]" >&2
    exit 2
}

args=
case $# in
    0) ;;
    1) [ "$1" = --smoke ] || usage; args=--smoke ;;
    2) [ "$1" = --minutes ] || usage
       case $2 in '' | *[!0-9.]*) usage ;; esac
       args="--minutes $2" ;;
    *) usage ;;
esac
cd "$(dirname "$0")/.."
# The build's own lines would break the table: they go to standard error.
cmake --preset release >&2
cmake --build --preset release --target kv5_soak >&2
exec build/release/bench/soak/kv5_soak $args
