#!/bin/sh
# Builds the release preset's kv5_soak and runs it: the manager under four paced ports for
# N minutes (60 unless told), each shared by well-behaved tills and by tills that misbehave
# (killed holding the lock, gone with a check open, unlocking without holding, ignoring
# the lock); --polite runs twenty well-behaved tills alone, as the earlier soak runs did.
# The manager's memory and descriptors are sampled, every check and every refusal is
# accounted for against the simulators' registers. Rows on standard output, progress and
# failures on standard error. Installs nothing.
#
#   scripts/soak.sh [--minutes N | --smoke] [--polite]
set -eu

usage() {
    echo "usage: scripts/soak.sh [--minutes N | --smoke] [--polite]" >&2
    exit 2
}

args=
length=
while [ $# -gt 0 ]; do
    case $1 in
        --polite) args="$args --polite"; shift ;;
        --smoke) [ -z "$length" ] || usage; length=--smoke; shift ;;
        --minutes)
            [ -z "$length" ] && [ $# -ge 2 ] || usage
            case $2 in '' | *[!0-9.]*) usage ;; esac
            length="--minutes $2"; shift 2 ;;
        *) usage ;;
    esac
done
args="$length$args"
cd "$(dirname "$0")/.."
# The build's own lines would break the table: they go to standard error.
cmake --preset release >&2
cmake --build --preset release --target kv5_soak -j2 >&2
exec build/release/bench/soak/kv5_soak $args
