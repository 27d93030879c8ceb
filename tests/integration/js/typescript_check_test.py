#!/usr/bin/env python3
"""The JavaScript client's TypeScript declarations under the TypeScript compiler.

types/sale.ts, a program using the module as a till would, must compile; types/
wrong_argument.ts, which gives FiscalLine a quantity as text, must be refused at that
argument. Run as `typescript_check_test.py TSC`.
"""

import os
import subprocess
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "types")
OPTIONS = ["--noEmit", "--strict", "--target", "es2022", "--module", "es2022",
           "--moduleResolution", "node", "--lib", "es2022,dom"]


def compile_file(tsc, name):
    done = subprocess.run([tsc, *OPTIONS, os.path.join(HERE, name)], capture_output=True,
                          text=True, timeout=120)
    return done.returncode, done.stdout + done.stderr


def main():
    tsc = sys.argv[1]
    failures = []
    code, out = compile_file(tsc, "sale.ts")
    if code != 0:
        failures.append(f"sale.ts does not compile:\n{out}")
    code, out = compile_file(tsc, "wrong_argument.ts")
    expected = "wrong_argument.ts(5,33): error TS2345: Argument of type 'string' is not " \
               "assignable to parameter of type 'number'."
    if code == 0 or expected not in out or out.count("error TS") != 1:
        failures.append(f"wrong_argument.ts: wanted only\n{expected}\ngot (exit {code}):\n{out}")
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
