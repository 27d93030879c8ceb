#!/usr/bin/env python3
"""The JavaScript client's whole-sale example (clients/js/example/sale.mjs) in Node against
KV5ManagerPlus and korvel-sim.

The example finds the manager through its runtime folder, as a till program on the
cashier's account does. First a sale: it waits for the key at X before its X report, which
this test turns when the example asks; the simulator's registers must then hold the check
and the paper tape its lines and the X report. Then a sale on a register out of paper: the
first line is refused, and the example must show the reason, cancel the check, give the
register back and end with status 1, the registers untouched.
"""

import argparse
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_check_test import (  # noqa: E402
    BOUND, Failure, Manager, Simulator, wait_for, run_in_scratch_folder)

PORT = 3
# 2 x 31.50 + 0.350 kg x 240.00 + 189.90 - 18.99, with the simulator's taxes included.
SUBTOTAL = 6300 + 8400 + 17091
CARD = 20000


class Example:
    """node sale.mjs, its output read line by line as it comes."""

    def __init__(self, node, script, env):
        self.popen = subprocess.Popen([node, script, "--port", str(PORT), "--key-wait", str(BOUND)],
                                      env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, encoding="utf-8")
        self.lines = []
        self.errors = ""
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        for line in self.popen.stdout:
            self.lines.append(line.rstrip("\n"))

    def output(self):
        return "\n".join(self.lines)

    def said(self, pattern):
        return any(re.search(pattern, line) for line in list(self.lines))

    def wait_for_line(self, pattern):
        """True once the example says it; False when it ended without saying it."""
        wait_for(f"the example saying {pattern!r}",
                 lambda: self.said(pattern) or self.popen.poll() is not None)
        if self.popen.poll() is not None:
            self.reader.join(BOUND)  # what it said last
        return self.said(pattern)

    def finish(self):
        try:
            self.popen.wait(BOUND)
        except subprocess.TimeoutExpired:
            self.popen.kill()
            self.popen.wait()
            raise Failure(f"the example did not end within the bound:\n{self.output()}")
        self.reader.join(BOUND)
        self.errors = self.popen.stderr.read()
        return self.popen.returncode


def expect(example, patterns):
    text = example.output()
    missing = [p for p in patterns if not re.search(p, text, re.MULTILINE)]
    if missing:
        raise Failure(f"the example's output lacks {missing}:\n{text}\n{example.errors}")


def sale(args, sim, manager):
    before = sim.registers()
    example = Example(args.node, args.example, manager.env)
    if not example.wait_for_line(r"Turn the register's key to X"):
        raise Failure(f"the example did not ask for the key at X:\n{example.output()}")
    if not sim.ask("key X").startswith("OK"):
        raise Failure("the simulator did not turn its key")
    status = example.finish()
    if status != 0:
        raise Failure(f"the sale ended with {status}:\n{example.output()}\n{example.errors}")
    expect(example, [
        r"^Connected to KV5ManagerPlus \d+\.\d+\.\d+ at ws://",
        r"^Logged in on COM3 as Іванова$",
        r"^  Молоко 2,5%: 63\.00$",
        r"^  Сир твердий: 84\.00$",
        r"^  Кава мелена: 170\.91 \(Знижка 10% −18\.99\)$",
        r"^Due: \d+\.\d\d; card 200\.00, cash \d+\.\d\d$",
        r"^  check number: \d+$",
        r"^  total: \d+\.\d\d$",
        r"^  on-sale taxes: \d+\.\d\d$",
        r"^  return winnings taxes: 0\.00$",
        r"^X report printed\.$",
        r"^Done\.$",
    ])
    due = int(re.search(r"^Due: (\d+)\.(\d\d)", example.output(), re.MULTILINE).expand(r"\1\2"))
    total = int(re.search(r"^  total: (\d+)\.(\d\d)", example.output(), re.MULTILINE).expand(r"\1\2"))
    if due < SUBTOTAL or total != due:
        raise Failure(f"due {due}, the check's total {total}, the lines {SUBTOTAL}")
    after = sim.registers()
    grown = {key: int(after[key]) - int(before[key]) for key in ("sales", "checks")}
    if grown != {"sales": total, "checks": 1}:
        raise Failure(f"the registers grew by {grown}, the check's total is {total}")
    tape = wait_for("the X report on the tape", lambda: (t := sim.read_tape()) and "X-ЗВІТ" in t and t)
    # The by-weight line at rate Б, the discount, and the payment split in two.
    printed_lines = ["Сир твердий  0.350 x 240.00 = 84.00  Б", "ЗНИЖКА Знижка 10%",
                     f"ГОТІВКА{(due - CARD) / 100:>33.2f}", f"ЧЕК{CARD / 100:>37.2f}"]
    for printed in printed_lines:
        if printed not in tape:
            raise Failure(f"{printed!r} is not on the tape:\n{tape}")
    print(f"the sale:\n{example.output()}\nthe tape:\n{tape}")


def paper_out(args, sim, manager):
    """The register out of paper at the first line of the next check."""
    for command in ("key R", "reply FISC = HARDPAPER"):
        if not sim.ask(command).startswith("OK"):
            raise Failure(f"the simulator refused {command!r}")
    before = sim.registers()
    example = Example(args.node, args.example, manager.env)
    status = example.finish()
    sim.ask("unreply FISC")
    if status != 1:
        raise Failure(f"the refused sale ended with {status}, not 1:\n{example.output()}\n"
                      f"{example.errors}")
    expect(example, [
        r"^FiscalLine refused: HARDPAPER \(device\) \S",
        r"^The check was cancelled\.$",
        r"^Ended after a refusal\.$",
    ])
    if example.errors.strip():
        raise Failure(f"the refused sale wrote errors:\n{example.errors}")
    print(f"the sale out of paper:\n{example.output()}")
    after = wait_for("the check cancelled", lambda: (r := sim.registers())["check_open"] == "no" and r)
    if (after["sales"], after["checks"]) != (before["sales"], before["checks"]):
        raise Failure(f"the refused sale changed the registers: {before} -> {after}")


def run(args, folder):
    sim = Simulator(args.sim, folder)
    manager = None
    try:
        manager = Manager(args.manager, folder, sim.link, "")
        sale(args, sim, manager)
        paper_out(args, sim, manager)
    except Failure:
        if manager is not None:
            sys.stderr.write(f"manager's errors:\n{manager.read_errors()}\n")
        raise
    finally:
        if manager is not None and manager.process.stop() != 0:
            raise Failure(f"the manager did not end cleanly: {manager.read_errors()}")
        sim.process.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manager", required=True, help="KV5ManagerPlus")
    parser.add_argument("--sim", required=True, help="korvel-sim")
    parser.add_argument("--node", default="node")
    parser.add_argument("--example", required=True, help="clients/js/example/sale.mjs")
    return run_in_scratch_folder(run, parser.parse_args(), "kv5-sale-js-")


if __name__ == "__main__":
    sys.exit(main())
