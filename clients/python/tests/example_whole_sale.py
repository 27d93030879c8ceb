"""examples/whole_sale.py against a manager and korvel-sim: the sale it prints is the one
the register counted, and paper running out is shown with its reason and ends cleanly.

Run on its own by the ctest python_whole_sale_example (it is no test_*.py, so the
package's tests leave it out)."""

import os
import queue
import subprocess
import sys
import threading

import pytest

from world import BOUND

PACKAGE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLE = os.path.join(PACKAGE, "examples", "whole_sale.py")


def run_example(sim, when=()):
    """Runs the example, telling the simulator a control command when a line with the text
    given appears; returns its exit status and output lines."""
    env = dict(os.environ, PYTHONPATH=PACKAGE)
    process = subprocess.Popen([sys.executable, EXAMPLE, "--port", "3", "--key-wait",
                                str(BOUND)], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    lines = queue.Queue()

    def read():
        for line in process.stdout:
            lines.put(line.rstrip("\n"))
        lines.put(None)

    reader = threading.Thread(target=read)
    reader.start()
    output = []
    try:
        while True:
            line = lines.get(timeout=BOUND)
            if line is None:
                break
            output.append(line)
            for text, command in when:
                if text in line:
                    assert sim.command(command).startswith("OK"), command
        return process.wait(BOUND), output
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(BOUND)
        reader.join(BOUND)


def field(output, name):
    prefix = f"  {name}: "
    found = [line[len(prefix):] for line in output if line.startswith(prefix)]
    assert len(found) == 1, (name, output)
    return found[0]


def kopecks(shown):
    whole, cents = shown.split(".")
    return int(whole) * 100 + int(cents)


def test_a_whole_sale_is_printed_paid_split_and_shown_field_by_field(manager, sim):
    status, output = run_example(sim, when=[("Turn the key to X", "key X")])
    text = "\n".join(output)
    assert status == 0, text
    registers = sim.registers()
    assert registers["checks"] == "1"
    assert field(output, "check number") == registers["last_check"]
    assert kopecks(field(output, "total")) == int(registers["sales"])
    assert kopecks(field(output, "included taxes")) == int(registers["included_taxes"])
    # Two tax rates, one discount, and the card's share paid apart from the cash.
    assert int(registers["sales_1"]) > 0 and int(registers["sales_2"]) > 0, registers
    assert registers["discount_lines"] == "1"
    assert int(registers["sales"]) - int(registers["check_cash_in"]) == 10000, registers
    # The weighed line: 1.250 kg at 189.90 is 237.38 in the line's output.
    assert any("1.250 kg" in line and line.endswith("237.38") for line in output), text
    for step in ("Logged in on port 3", "The register is ours", "X report printed",
                 "The register is free again"):
        assert step in output, (step, text)
    assert output.index("The register is ours") < output.index("X report printed") \
        < output.index("The register is free again")


@pytest.mark.parametrize("prefix, step", [("FISC", "FiscalLine"), ("COMP", "CloseCheckEx")])
def test_paper_out_is_shown_with_its_reason_and_the_check_cancelled(manager, sim, prefix, step):
    assert sim.command(f"reply {prefix} = HARDPAPER").startswith("OK")
    status, output = run_example(sim)
    text = "\n".join(output)
    assert status == 1, text
    refusals = [line for line in output if line.startswith("Refused: ")]
    assert len(refusals) == 1, text
    assert refusals[0].startswith(f"Refused: {step}: HARDPAPER from the device: "), text
    assert "The check was cancelled" in output, text
    assert "The register is free again" in output, text
    assert "X report printed" not in output
    registers = sim.registers()
    assert registers["checks"] == "0" and registers["check_open"] == "no", registers
