"""Runs mypy on the examples, which must type-check, and on wrong_argument.py, which must
fail for the reasons written in it: proof that mypy reads the package's type stub.

    python3 check_types.py CACHE_FOLDER
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.dirname(os.path.dirname(HERE))
EXAMPLES = [os.path.join(PACKAGE, "examples", name)
            for name in ("whole_sale.py", "print_check.py")]
WRONG = os.path.join(HERE, "wrong_argument.py")
EXPECTED_ERRORS = [
    'Argument 2 to "FiscalLine" of "Korvel5" has incompatible type "str"; expected "int"',
    'Incompatible types in assignment (expression has type "int", variable has type "str")',
]


def mypy(cache, *files):
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--no-error-summary", "--cache-dir", cache,
         "--python-version", "3.9", *files],
        cwd=PACKAGE, capture_output=True, text=True, env=dict(os.environ, MYPYPATH=PACKAGE))
    return run.returncode, run.stdout + run.stderr


def main():
    cache = sys.argv[1]
    failures = []
    code, output = mypy(cache, "kv5manager", *EXAMPLES)
    if code != 0:
        failures.append(f"the package and its examples must type-check:\n{output}")
    code, output = mypy(cache, WRONG)
    if code != 1:
        failures.append(f"wrong_argument.py must fail type-checking (exit {code}):\n{output}")
    for error in EXPECTED_ERRORS:
        if error not in output:
            failures.append(f"mypy did not say: {error}\n{output}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
