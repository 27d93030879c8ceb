#!/usr/bin/env bash
# Starts a simulated Korvel device on a pseudo-terminal, talks to it through the engine's
# serial port, prints a check with kv5ctl, then starts the manager KV5ManagerPlus on the
# same device and prints a check through it as a till program would. Shows the paper
# tape and the frames both ways: the engine's view, then the device's.
set -euo pipefail
build=${1:-build/default}
work=$(mktemp -d)
sim_pid=
manager_pid=
end_child() {
  if [[ -n "$1" ]]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  end_child "$manager_pid"
  end_child "$sim_pid"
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
# The manager with folders of its own (runtime, settings, state), serving the simulator as
# COM3 on a port the kernel picks; kv5ctl --host finds it and its token there, as a till
# program of the same user would.
echo
echo "== KV5ManagerPlus: the same register as COM3, a check through the manager"
mkdir -m 700 "$work/run"
printf '[CurrentConfig]\nSaveToLog=1\n[Ports]\nCOM3=%s\n[Automation]\nPort=0\n' "$work/ttyKV5" \
  > "$work/manager.conf"
manager_env=(XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
  XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen)
env "${manager_env[@]}" "$build/app/KV5ManagerPlus" --headless --config "$work/manager.conf" \
  > "$work/manager.out" 2>&1 &
manager_pid=$!
for _ in $(seq 200); do
  grep -q "listening on" "$work/manager.out" && break
  kill -0 "$manager_pid" 2>/dev/null || { cat "$work/manager.out" >&2; echo "KV5ManagerPlus did not start" >&2; exit 1; }
  sleep 0.05
done
grep "listening on" "$work/manager.out" || { echo "KV5ManagerPlus did not say where it listens" >&2; exit 1; }
env "${manager_env[@]}" "$build/tools/kv5ctl" --host localhost --port 3 --cashier "Demo" \
  --password 0000000000 <<'SCRIPT'
GetPortNumber
OpenCheck "Відділ 2"
FiscalLine "Кава мелена 250г" 1 8950 0 1 0 0
FiscalLine "Вода мінеральна 1,5л" 2 2100 0 1 0 0
CloseCheckEx 10000 3150 0 0
GetCheckResult
SCRIPT
kill -TERM "$manager_pid"
wait "$manager_pid" || { echo "KV5ManagerPlus did not end cleanly" >&2; exit 1; }
manager_pid=

echo
echo "== The paper tape"
cat "$work/tape.txt"
echo
echo "== The protocol log (first lines)"
head -n 40 "$work"/state/*/KV5ManagerPlus/KV5ManagerPlus_0_*.log
echo
echo "== The device's side (korvel-sim log, first lines)"
head -n 30 "$work/sim.log"
