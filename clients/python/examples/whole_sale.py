"""A whole sale at a till, as a point-of-sale program makes it.

    python3 whole_sale.py [--port 3] [--host HOST] [--key-wait 120]

Logs the cashier in, takes the register for this till, sells three lines (one by weight,
two tax rates, one with a discount), takes the payment split between card and cash, shows
the check's numbers, prints the X report, and lets the register go. A refusal by the
register (paper out, say) is shown with its reason; the open check is then cancelled, and
the program ends with status 1 after letting the register go.
"""

from __future__ import annotations

import argparse
import sys
import time
from typing import TYPE_CHECKING

import kv5manager

if TYPE_CHECKING:
    from kv5manager.objects import Korvel5

CASHIER, PASSWORD = "Іванова", "0000000000"
PROGRAM = "whole_sale.py"

# GetCheckResult's nine ';'-separated numbers, in order.
CHECK_RESULT_FIELDS = ("check number", "total", "on-sale taxes", "included taxes",
                       "winnings taxes", "return total", "return on-sale taxes",
                       "return included taxes", "return winnings taxes")
KEY_X = 2  # GetPrinterKeyPosition: 1 R, 2 X, 3 Z, 4 P, 0 off
CARD_PAYMENT = 10000  # kopecks


def money(kopecks: int) -> str:
    return f"{kopecks // 100}.{kopecks % 100:02d}" if kopecks >= 0 else f"-{money(-kopecks)}"


def sell(till: Korvel5) -> None:
    till.OpenCheck("Відділ 1")
    print("Check opened")
    # Piece goods: 3 bottles at 10.50, tax rate А (Tax1Index 1).
    line = till.FiscalLine("Молоко", 3, 1050, 0, 1, 0, 0)
    print(f"  Молоко      3 x 10.50           {money(line)}")
    # By weight: GoodsDividual 1 makes the quantity thousandths, 1250 is 1.250 kg; rate Б.
    line = till.FiscalLine("Сир", 1250, 18990, 1, 2, 0, 0)
    print(f"  Сир         1.250 kg x 189.90   {money(line)}")
    # A discount of 24.00 (DiscountDirection 0) on two packs of coffee, rate А.
    line = till.FiscalLineEx("Кава", 2, 12000, 0, 1, 0, 0, 0, "Знижка 10%", 2400)
    print(f"  Кава        2 x 120.00 - 24.00  {money(line)}")
    due = till.GetCheckSum() + till.GetCheckOnSaleTaxes()
    print(f"Amount due: {money(due)}")
    # Split: CARD_PAYMENT by card (printed ЧЕК), the rest in cash. CloseCheckEx answers S_OK
    # even when the check stayed open; its value says: negative means not closed.
    closed = till.CloseCheckEx(due - CARD_PAYMENT, CARD_PAYMENT, 0, 0)
    if closed < 0:
        reason = till.last_reason
        raise kv5manager.MemberRefused("CloseCheckEx", 0, "S_OK", closed, reason)
    print(f"Paid: card {money(CARD_PAYMENT)}, cash {money(due - CARD_PAYMENT)}")
    numbers = till.GetCheckResult().split(";")
    print("Check result:")
    for name, value in zip(CHECK_RESULT_FIELDS, numbers):
        shown = value if name == "check number" else money(int(value))
        print(f"  {name}: {shown}")


def x_report(till: Korvel5, key_wait: float) -> None:
    # The register prints the X report only with its key at X: at R it refuses with
    # SOFTSLZREP. The key is the cashier's to turn, so the program asks and waits for it.
    if till.GetPrinterKeyPosition() != KEY_X:
        print("Turn the key to X for the X report", flush=True)
        deadline = time.monotonic() + key_wait
        while till.GetPrinterKeyPosition() != KEY_X:
            if time.monotonic() >= deadline:
                print(f"The key did not come to X within {key_wait:g} s: no X report")
                return
            time.sleep(0.2)
    till.XReport()
    print("X report printed")


def refused(error: kv5manager.MemberRefused) -> None:
    reason = error.reason
    if reason is None:
        print(f"Refused: {error.member}: {error.hr_name}")
    else:
        print(f"Refused: {error.member}: {reason.code} from the {reason.source}: {reason.message}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=3, help="the register's port number")
    parser.add_argument("--host", default=None, help="another host's manager: HOST[:PORT]")
    parser.add_argument("--key-wait", type=float, default=120.0,
                        help="seconds to wait for the key to be turned to X")
    args = parser.parse_args()

    with kv5manager.Connection(args.host) as manager, manager.create() as till:
        print(f"kv5manager {kv5manager.__version__}, KV5ManagerPlus {manager.manager_version}")
        till.SetShowErrorMessages(0)  # no message box on the manager's desktop stops a call
        till.Init(args.port, CASHIER, PASSWORD, 0, PROGRAM)
        print(f"Logged in on port {till.GetPortNumber()}")
        status = 0
        try:
            # Nobody else prints on this register until the block ends, however it ends.
            with till.locked(timeout_ms=5000):
                print("The register is ours")
                try:
                    sell(till)
                    x_report(till, args.key_wait)
                except kv5manager.MemberRefused as error:
                    refused(error)
                    status = 1
                    # invoke() answers without raising: with no check open there is
                    # nothing to cancel, and that is no news.
                    if error.member != "XReport" and till.invoke("AbortCheck").ok:
                        print("The check was cancelled")
            print("The register is free again")
        finally:
            till.Done()
        return status


if __name__ == "__main__":
    sys.exit(main())
