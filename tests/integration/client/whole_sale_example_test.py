"""client/example built as a program of its own would be, and run against a register.

The example project is configured and built twice: against this build tree's package
(kv5client_DIR=<build>/kv5client) and against the package installed to a scratch prefix
(`cmake --install --component kv5client`). The installed build then sells a whole check
on korvel-sim through KV5ManagerPlus; at the cashier's prompts this test turns the
simulator's key to X and takes its paper away for the X report, then gives it back. The
output must show every step, the check's numbers as the register counted them, and the
paper refusal with its reason; the exit status must be 0.

Run by the ctest client_whole_sale_example with the built programs in KV5_MANAGER and
KORVEL_SIM; korvel-sim and the manager are run as the Python client's tests run them.
"""

import argparse
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading

BOUND = 60.0


def run(command, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed:\n{done.stdout}")
    return done.stdout


def build_example(args, folder, package_defines):
    """Configures and builds the example as a project of its own; returns the program."""
    # The example is held to the project's warnings: a status it dropped would fail here.
    cxx_flags = "-Wall -Wextra -Werror"
    flags = [f"-DCMAKE_CXX_COMPILER={args.compiler}", "-G", args.generator]
    if args.sanitize:
        sanitize = f"-fsanitize={args.sanitize}"
        cxx_flags += f" {sanitize}"
        flags += [f"-DCMAKE_EXE_LINKER_FLAGS={sanitize}"]
    flags += [f"-DCMAKE_CXX_FLAGS={cxx_flags}"]
    run(["cmake", "-S", args.example, "-B", folder] + flags + package_defines)
    run(["cmake", "--build", folder])
    return os.path.join(folder, "kv5-whole-sale")


def package_found_at(folder):
    with open(os.path.join(folder, "CMakeCache.txt"), encoding="utf-8") as cache:
        found = re.search(r"^kv5client_DIR:PATH=(.*)$", cache.read(), re.M)
    return os.path.realpath(found.group(1)) if found else None


def run_example(program, sim, env, when):
    """Runs the example on COM3, answering each prompt that contains a key of `when` with
    that key's control commands to the simulator and an Enter; returns (status, lines)."""
    process = subprocess.Popen([program, "3"], env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = queue.Queue()

    def read():
        for line in process.stdout:
            lines.put(line.rstrip("\n"))
        lines.put(None)

    reader = threading.Thread(target=read)
    reader.start()
    output = []
    try:
        while (line := lines.get(timeout=BOUND)) is not None:
            output.append(line)
            for prompt, commands in when.items():
                if prompt in line:
                    for command in commands:
                        answer = sim.command(command)
                        assert answer.startswith("OK"), (command, answer)
                    process.stdin.write("\n")
                    process.stdin.flush()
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


def check_sale(output, registers):
    text = "\n".join(output)
    for step in ("Init: OK", "LockPrinter: OK", "OpenCheck: OK", "CloseCheckEx: OK",
                 "GetCheckResult: OK", "XReport: OK", "UnlockPrinter: OK", "Done: OK"):
        assert step in output, (step, text)
    lines = [line for line in output if line.startswith("FiscalLine")]
    assert len(lines) == 3 and all(line.endswith(": OK") for line in lines), text
    # The weighed line: 1.250 kg at 189.90 is 237.38.
    assert "  line sum 237.38" in output, text
    # The paper refusal, with the register's reason, came before the report that printed.
    refusals = [i for i, line in enumerate(output)
                if line.startswith("XReport: refused E_FAIL: HARDPAPER «") and
                line.endswith("» (device)")]
    assert len(refusals) == 1, text
    assert refusals[0] < output.index("XReport: OK") < output.index("UnlockPrinter: OK"), text
    # The numbers shown are the register's: one check, its total, paid 50.00 in cash.
    assert registers["checks"] == "1", registers
    assert field(output, "check number") == registers["last_check"], (text, registers)
    assert kopecks(field(output, "total")) == int(registers["sales"]), (text, registers)
    assert kopecks(field(output, "included taxes")) == int(registers["included_taxes"]), \
        (text, registers)
    assert int(registers["check_cash_in"]) == 5000, registers
    assert int(registers["sales_1"]) > 0 and int(registers["sales_2"]) > 0, registers
    assert registers["discount_lines"] == "1", registers


def main():
    parser = argparse.ArgumentParser()
    for option in ("--example", "--build", "--compiler", "--generator", "--version",
                   "--world"):
        parser.add_argument(option, required=True)
    parser.add_argument("--sanitize", default="")
    args = parser.parse_args()
    sys.path.insert(0, args.world)
    from world import Manager, Sim  # noqa: E402  korvel-sim and the manager as children

    with tempfile.TemporaryDirectory(prefix="kv5-example-") as scratch:
        in_tree = build_example(args, os.path.join(scratch, "in-tree"),
                                [f"-Dkv5client_DIR={args.build}/kv5client"])
        prefix = os.path.join(scratch, "prefix")
        run(["cmake", "--install", args.build, "--component", "kv5client", "--prefix", prefix])
        installed_build = os.path.join(scratch, "installed")
        installed = build_example(args, installed_build, [f"-DCMAKE_PREFIX_PATH={prefix}"])
        assert package_found_at(installed_build) == os.path.realpath(
            os.path.join(prefix, "lib", "cmake", "kv5client")), package_found_at(installed_build)

        # The library linked and the headers compiled both report the project's version.
        shown = f"kv5client {args.version} (headers {args.version})"
        for program in (in_tree, installed):
            output = run([program, "--version"])
            assert output.strip() == shown, (program, output)

        world = os.path.join(scratch, "world")
        os.mkdir(world)
        sim = Sim(world)
        manager = Manager(world, sim)
        try:
            manager.start()
            status, output = run_example(installed, sim, manager.env(), {
                "Turn the register's key to X": ["key X", "reply ZREP = HARDPAPER"],
                "Put paper in the register": ["unreply ZREP"],
            })
            assert status == 0, "\n".join(output)
            check_sale(output, sim.registers())
            print("\n".join(output))
        finally:
            assert manager.stop(), "the manager did not end cleanly"
            sim.stop()
    print("the example built both ways and sold its check")


if __name__ == "__main__":
    main()
