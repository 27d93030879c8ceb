#!/usr/bin/env bash
# Starts a simulated Korvel device on a pseudo-terminal, talks to it through the engine's
# serial port, and shows the frames both ways: the engine's view, then the device's.
set -euo pipefail
build=${1:-build/default}
work=$(mktemp -d)
sim_pid=
cleanup() {
  if [[ -n "$sim_pid" ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A Korvel-7: the engine switches its working modes itself, so the X report at the end
# needs no key turned.
"$build/sim/korvel-sim" --model KV-600 --link "$work/ttyKV5" --log "$work/sim.log" \
  --tape "$work/tape.txt" &
sim_pid=$!

# The link appears once the simulator is ready; give it a few seconds at most.
for _ in $(seq 100); do
  [[ -e "$work/ttyKV5" ]] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "korvel-sim did not start" >&2; exit 1; }
  sleep 0.05
done
[[ -e "$work/ttyKV5" ]] || { echo "korvel-sim did not create its link" >&2; exit 1; }

echo "== The line: probe and CONF, frames both ways"
"$build/tools/kv5-link-demo" --device "$work/ttyKV5" CONF

# kv5ctl with a scratch configuration that turns the protocol log on, and the log kept in
# the scratch folder, so the demo leaves nothing behind.
printf '[CurrentConfig]\nSaveToLog=1\n' > "$work/KV5Manager.conf"
echo
echo "== kv5ctl: connect, log in, read the configuration, print a check, cash in, X report"
XDG_STATE_HOME="$work/state" "$build/tools/kv5ctl" --device "$work/ttyKV5" --config "$work/KV5Manager.conf" \
  --cashier "Demo" --password 0000000000 <<'SCRIPT'
PrinterInfo
GetPrinterKeyPosition
OpenCheck "Відділ 1"
FiscalLine "Молоко 2,5% 1л" 3 1050 0 1 0 0
FiscalLine "Сир твердий" 1500 1999 1 2 0 0
FiscalLineEx "Хліб житній" 2 1000 0 1 0 0 0 "Знижка 7,5%" 150
FiscalLine "Ковбаса докторська варена вищого ґатунку" 1 12000 0 1 0 0
FiscalLine "Пакет" 1 200 0 3 0 0
CheckTotal
CloseCheckEx 25000 0 0 0
GetCheckResult
MoveCash 1 15000
GetCashInfoXML
XReport
GetDocumentsInfo
SCRIPT
echo
echo "== The paper tape"
cat "$work/tape.txt"
echo
echo "== The protocol log (first lines)"
head -n 40 "$work"/state/*/KV5ManagerPlus/KV5ManagerPlus_0_*.log
echo
echo "== The device's side (korvel-sim log, first lines)"
head -n 30 "$work/sim.log"
