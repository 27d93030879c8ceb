#!/bin/sh
# Every program prints "NAME VERSION" for --version, VERSION being the project's one version
# (the file VERSION at the top of the source tree), and exits 0.
#
#   report_version_test.sh VERSION_FILE PROGRAM...
set -u
[ $# -ge 2 ] || { echo "usage: report_version_test.sh VERSION_FILE PROGRAM..." >&2; exit 2; }
expected=$(head -n 1 "$1")
shift
status=0
for program in "$@"; do
    name=$(basename "$program")
    # Standard output only: Qt may say something about the environment on standard error.
    got=$(QT_QPA_PLATFORM=offscreen "$program" --version 2>/dev/null)
    code=$?
    if [ $code -ne 0 ] || [ "$got" != "$name $expected" ]; then
        echo "FAIL: $name --version gave '$got' (exit $code), expected '$name $expected'"
        status=1
    else
        echo "ok: $got"
    fi
done
exit $status
