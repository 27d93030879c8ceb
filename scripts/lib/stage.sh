# Sourced by the Quick start and CI scripts: `stage NAME COMMAND [ARG...]` runs one step
# and prints when it started and ended, with the seconds it took, so a slow step is seen
# at once; `stage_summary` prints every step's seconds in order. A failing step stops the
# script (set -e) after saying which step failed and after how long. A step runs in a
# subshell: what it exports ends with it.
#
# With KV5_STAGE_LOG naming a file, the rows also go there, so that a script that runs
# another (CI runs the Quick start's test command) sums up the stages of both.
kv5_stage_rows=()

kv5_stamp() { date -u '+%Y-%m-%dT%H:%M:%SZ'; }

kv5_stage_row() {
  kv5_stage_rows+=("$1")
  if [[ -n "${KV5_STAGE_LOG:-}" ]]; then
    echo "$1" >> "$KV5_STAGE_LOG"
  fi
}

stage() {
  local name=$1 start end status=0
  shift
  start=$(date +%s)
  echo "==== $(kv5_stamp) stage '$name' started"
  # A subshell outside any `||`, so that `set -e` holds inside a stage that is a function.
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  end=$(date +%s)
  if ((status != 0)); then
    echo "==== $(kv5_stamp) stage '$name' FAILED (exit $status) after $((end - start)) s"
    kv5_stage_row "$name: failed after $((end - start)) s"
    stage_summary
    return "$status"
  fi
  echo "==== $(kv5_stamp) stage '$name' done in $((end - start)) s"
  kv5_stage_row "$name: $((end - start)) s"
}

stage_summary() {
  echo "==== stage times"
  local row
  if [[ -n "${KV5_STAGE_LOG:-}" ]]; then
    sed 's/^/  /' "$KV5_STAGE_LOG"
    return
  fi
  for row in "${kv5_stage_rows[@]}"; do
    echo "  $row"
  done
}
