#!/bin/sh
# The benchmark table: a header naming the machine, then the rows of every bench program
# built in BUILD_DIR/bench, each printing `| measurement | result | target | verdict |`.
# With --smoke each program does the least work that still goes every way (for CI).
#
#   bench/run_bench.sh BUILD_DIR [--smoke]
set -u

usage() {
    echo "usage: bench/run_bench.sh BUILD_DIR [--smoke]" >&2
    exit 2
}

[ $# -ge 1 ] || usage
build=$1
smoke=
case ${2-} in
    "") ;;
    --smoke) smoke=--smoke ;;
    *) usage ;;
esac
[ -d "$build/bench" ] || { echo "run_bench: $build/bench: no such folder" >&2; exit 2; }

# The programs, under BUILD_DIR/bench, in the order their rows appear. The Google
# Benchmark programs (kv5_bench_link) print their own report and are not run here, nor
# kv5_bench_transport, whose round trip kv5_bench_manager_rpc measures in rows.
programs="
checks/kv5_bench_checks
checks/kv5_bench_ports
checks/kv5_bench_activation
remote/kv5_bench_remote
resources/kv5_bench_manager_rpc
resources/kv5_bench_manager_idle
resources/kv5_bench_allocations
hostile/kv5_bench_hostile
"
not_rows="kv5_bench_link kv5_bench_transport"

cpu=$(sed -n 's/^model name[[:space:]]*:[[:space:]]*//p' /proc/cpuinfo | head -n 1)
cores=$(grep -c '^processor' /proc/cpuinfo)
echo "# KV5Manager benchmarks${smoke:+ (smoke run: one run each, figures not meaningful)}"
echo
echo "Date: $(date -u '+%Y-%m-%d %H:%M:%S UTC')  "
echo "Machine: ${cpu:-unknown CPU}, $cores cores, $(uname -s) $(uname -r) $(uname -m)"
echo
echo "| measurement | result | target | verdict |"
echo "|---|---|---|---|"

status=0
for program in $programs; do
    path=$build/bench/$program
    if [ ! -x "$path" ]; then
        echo "note: $program is not built in $build; skipped" >&2
        continue
    fi
    # Rows go to standard output; a program's details and complaints to standard error.
    "$path" $smoke
    code=$?
    if [ $code -ne 0 ]; then
        echo "run_bench: $program exited with status $code" >&2
        status=1
    fi
done

# A bench program nobody listed above is not run: say so, so that it gets listed.
listed=" $(echo "$programs" | tr '\n' ' ') "
for path in $(find "$build/bench" -type f -name 'kv5_bench_*' -perm -u+x 2>/dev/null | sort); do
    name=${path#"$build/bench/"}
    case "$listed $not_rows " in
        *" $name "* | *" $(basename "$name") "*) ;;
        *) echo "note: $name is not listed in bench/run_bench.sh; not run" >&2 ;;
    esac
done
exit $status
