#!/usr/bin/env python3
"""The example web page in headless Chromium against KV5ManagerPlus and korvel-sim.

A cashier's road through the page: it connects with the token from its address, logs in
on COM3, fills three lines (one by weight) and a cash payment, prints, and sees the
check's result; the simulator's registers and paper tape must then hold that check. The
page's module also meets the real transport once with wrong argument types.

Chromium is driven over its DevTools protocol on a pipe (--remote-debugging-pipe), so
nothing beyond the Python standard library is needed. Everything the manager keeps lives
in a scratch folder with its own XDG folders, so a manager installed on the machine is
never used. A missing Chromium fails the test: CI installs it.

--screenshot FILE also saves a picture of the page after the check, for the README.
"""

import argparse
import base64
import functools
import http.server
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

BOUND = 20.0  # seconds any one thing may take to happen

# What the cashier types: name, quantity, price, by weight. 2 x 31.50 + 18.50 + 0.350 x
# 240.00 = 165.50, paid with 200.00 in cash.
LINES = [
    ("Молоко", "2", "31.50", False),
    ("Хліб", "1", "18,50", False),
    ("Сир твердий", "0.350", "240.00", True),
]
TOTAL = 16550
CASH = "200.00"


class Failure(Exception):
    pass


def wait_for(what, condition, bound=BOUND, every=0.05):
    """Waits for the condition to hold, within the bound."""
    deadline = time.monotonic() + bound
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not within {bound:.0f} s")
        time.sleep(every)


class Process:
    """A child process, ended with SIGTERM (then SIGKILL past the bound) and reaped."""

    def __init__(self, args, env=None, stdout=None, stderr=None):
        self.args = args
        self.popen = subprocess.Popen(args, env=env, stdout=stdout, stderr=stderr,
                                      stdin=subprocess.DEVNULL)

    def stop(self):
        if self.popen.poll() is None:
            self.popen.send_signal(signal.SIGTERM)
            try:
                self.popen.wait(BOUND)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        return self.popen.returncode


class Simulator:
    def __init__(self, sim_path, folder):
        self.folder = folder
        self.link = os.path.join(folder, "tty")
        self.control = os.path.join(folder, "control")
        self.tape = os.path.join(folder, "tape.txt")
        self.process = Process(
            [sim_path, "--link", self.link, "--control", self.control, "--tape", self.tape,
             "--log", os.path.join(folder, "sim.log")],
            stderr=open(os.path.join(folder, "sim.err"), "wb"))
        wait_for("korvel-sim up", lambda: os.path.exists(self.link)
                 or self.process.popen.poll() is not None)
        if self.process.popen.poll() is not None:
            raise Failure("korvel-sim ended at start")

    def ask(self, command):
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(BOUND)
            s.connect(self.control)
            s.sendall(command.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        return answer.decode()

    def registers(self):
        answer = self.ask("registers")
        if not answer.startswith("OK"):
            raise Failure(f"registers: {answer}")
        return dict(re.findall(r"(\w+)=(\S+)", answer))

    def read_tape(self):
        try:
            with open(self.tape, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""


class Manager:
    """KV5ManagerPlus --headless in its own XDG world, on a port of the kernel's choosing."""

    def __init__(self, manager_path, folder, link, origin):
        run = os.path.join(folder, "run")
        os.mkdir(run, 0o700)
        self.env = dict(os.environ)
        for name, sub in [("XDG_RUNTIME_DIR", "run"), ("XDG_STATE_HOME", "state"),
                          ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                          ("XDG_DATA_DIRS", "data")]:
            self.env[name] = os.path.join(folder, sub)
        config = os.path.join(folder, "kv5.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(f"[CurrentConfig]\nSaveToLog=1\n[Ports]\nCOM3={link}\n"
                    f"[Automation]\nPort=0\nAllowedOrigins={origin}\n")
        self.errors = os.path.join(folder, "manager.err")
        self.process = Process([manager_path, "--headless", "--config", config], env=self.env,
                               stdout=subprocess.PIPE, stderr=open(self.errors, "wb"))
        self.url = self._listening()
        with open(os.path.join(run, "KV5Manager", "token"), encoding="ascii") as f:
            self.token = f.read().strip()

    def _listening(self):
        deadline = time.monotonic() + BOUND
        out = self.process.popen.stdout
        seen = b""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([out], [], [], 0.2)
            if ready:
                chunk = os.read(out.fileno(), 4096)
                if not chunk:
                    break
                seen += chunk
                found = re.search(rb"listening on (\S+)", seen)
                if found:
                    return found.group(1).decode()
        raise Failure(f"the manager did not start listening: {seen!r} {self.read_errors()}")

    def read_errors(self):
        with open(self.errors, encoding="utf-8", errors="replace") as f:
            return f.read()


class StaticServer:
    """The shop's web server: the folder of the module, served on a free port."""

    def __init__(self, root):
        handler = functools.partial(QuietHandler, directory=root)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.thread.join()
        self.server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".js": "text/javascript"}

    def log_message(self, format, *args):
        pass


class Browser:
    """Headless Chromium with its DevTools protocol on a pair of pipes: the browser reads
    commands on its descriptor 3 and writes answers and events on 4, each message a JSON
    text ended by a NUL byte."""

    def __init__(self, chromium, folder):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        log = os.path.join(folder, "chromium.log")
        args = [chromium, "--headless=new", "--no-sandbox", "--remote-debugging-pipe",
                f"--user-data-dir={os.path.join(folder, 'chromium')}", "--no-first-run",
                "--no-default-browser-check", "--disable-gpu", "--disable-dev-shm-usage",
                "--disable-extensions", "--hide-scrollbars", "--mute-audio",
                "--disable-background-networking", "--window-size=1280,1000", "about:blank"]
        self.pid = os.posix_spawn(chromium, args, os.environ, file_actions=[
            (os.POSIX_SPAWN_DUP2, to_browser_r, 3),
            (os.POSIX_SPAWN_DUP2, from_browser_w, 4),
            (os.POSIX_SPAWN_OPEN, 1, log, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
            (os.POSIX_SPAWN_DUP2, 1, 2),
        ])
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None

    def command(self, method, params=None, session=True, bound=BOUND):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + bound
        while True:
            answer = self._receive(deadline, method)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise Failure(f"{method}: {answer['error']}")
                return answer["result"]

    def _receive(self, deadline, what):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.from_browser], [], [], max(left, 0))
            if not ready:
                raise Failure(f"{what}: no answer from Chromium within the bound")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise Failure(f"{what}: Chromium ended")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def open_page(self):
        targets = self.command("Target.getTargets", session=False)["targetInfos"]
        pages = [t for t in targets if t["type"] == "page"]
        target = pages[0]["targetId"] if pages else self.command(
            "Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.command("Target.attachToTarget",
                                    {"targetId": target, "flatten": True},
                                    session=False)["sessionId"]
        self.command("Page.enable")
        self.command("Runtime.enable")
        self.command("Emulation.setDeviceMetricsOverride",
                     {"width": 1280, "height": 1000, "deviceScaleFactor": 1, "mobile": False})

    def evaluate(self, expression, bound=BOUND):
        """The value of a script in the page; a promise is awaited."""
        result = self.command("Runtime.evaluate", {
            "expression": expression, "awaitPromise": True, "returnByValue": True,
        }, bound=bound + 5)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise Failure(f"in the page: {text}")
        return result["result"].get("value")

    def wait_in_page(self, what, condition, bound=BOUND):
        """Waits in the page until the condition (a script) is true, within the bound."""
        script = f"""new Promise((resolve, reject) => {{
            const until = Date.now() + {int(bound * 1000)};
            (function check() {{
                let value;
                try {{ value = ({condition}); }} catch (e) {{ value = false; }}
                if (value) resolve(value);
                else if (Date.now() > until) reject(new Error({json.dumps(what)} + ": not in time"));
                else setTimeout(check, 50);
            }})();
        }})"""
        return self.evaluate(script, bound)

    def screenshot(self, path):
        data = self.command("Page.captureScreenshot", {"format": "png",
                                                       "captureBeyondViewport": True})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def stop(self):
        try:
            self.command("Browser.close", session=False, bound=5)
        except (Failure, OSError):
            pass
        deadline = time.monotonic() + BOUND
        while os.waitpid(self.pid, os.WNOHANG) == (0, 0):
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                break
            time.sleep(0.05)
        os.close(self.to_browser)
        os.close(self.from_browser)


# What the page shows: the status line, or the error when one is shown.
PAGE_STATE = """(() => {
    const error = document.getElementById('error');
    return error.hidden ? document.getElementById('status').textContent : 'ERROR ' + error.textContent;
})()"""


def settled(browser, what, wanted):
    """Waits until the page's status says `wanted`, failing at once on a shown error."""
    state = browser.wait_in_page(
        what, f"(s => s.startsWith('ERROR') || s.includes({json.dumps(wanted)}) ? s : false)"
        f"({PAGE_STATE})")
    if state.startswith("ERROR"):
        raise Failure(f"{what}: the page shows {state[6:]!r}")
    return state


def fill_check(browser):
    """Types the three lines and the payment as a cashier would, field by field."""
    lines = json.dumps(LINES)
    browser.evaluate(f"""(() => {{
        const type = (field, value) => {{
            field.value = value;
            field.dispatchEvent(new Event('input', {{bubbles: true}}));
        }};
        const body = document.querySelector('#lines tbody');
        for (const [index, [name, qty, price, byWeight]] of {lines}.entries()) {{
            if (body.rows.length <= index) document.getElementById('add-line').click();
            const row = body.rows[index];
            type(row.querySelector('.name'), name);
            type(row.querySelector('.qty'), qty);
            type(row.querySelector('.price'), price);
            row.querySelector('.divisible').checked = byWeight;
            row.querySelector('.divisible').dispatchEvent(new Event('input', {{bubbles: true}}));
        }}
        type(document.getElementById('cash'), {json.dumps(CASH)});
    }})()""")
    total = browser.evaluate("document.getElementById('total').value")
    if total != f"{TOTAL / 100:.2f}":
        raise Failure(f"the page adds the lines up to {total}")


def wrong_types_through_the_module(browser, manager):
    """The module in the page against the real transport: wrong argument types, sent
    unchecked through `call`, come back as the transport's error with its code."""
    return browser.evaluate(f"""(async () => {{
        const kv5 = await import('/kv5manager.js');
        const other = await kv5.connect({{url: {json.dumps(manager.url)},
                                          token: {json.dumps(manager.token)}}});
        try {{
            const till = await other.create();
            await till.call('FiscalLine', [1050, 'three', 0, 0, 0, 0, 0]);
            return 'no error';
        }} catch (e) {{
            return `${{e.name}} ${{e.code}} ${{e.codeName}}`;
        }} finally {{
            other.close();
        }}
    }})()""")


def the_tape_form(text):
    """The register prints in code page 866, where the Ukrainian і is the Latin i."""
    return text.replace("і", "i").replace("І", "I").upper()


def check_the_register(sim, before):
    after = wait_for("the check in the registers",
                     lambda: (r := sim.registers())["check_open"] == "no" and r)
    grown = {key: int(after[key]) - int(before[key]) for key in ("sales", "checks")}
    if grown != {"sales": TOTAL, "checks": 1}:
        raise Failure(f"the registers grew by {grown}")
    tape = wait_for("the check on the tape",
                    lambda: (t := sim.read_tape()) and f"{TOTAL / 100:.2f}" in t and t)
    for name, _, _, _ in LINES:
        if the_tape_form(name) not in the_tape_form(tape):
            raise Failure(f"{name!r} is not on the tape:\n{tape}")
    return tape


def run(args, folder):
    chromium = args.chromium or shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        raise Failure("Chromium is not installed (Debian package chromium)")
    sim = Simulator(args.sim, folder)
    server = StaticServer(args.root)
    manager = None
    browser = None
    try:
        manager = Manager(args.manager, folder, sim.link, server.origin)
        browser = Browser(chromium, folder)
        browser.open_page()
        browser.command("Page.navigate", {
            "url": f"{server.origin}/example/?token={manager.token}&manager={manager.url}"})
        settled(browser, "connecting", "Connected to")
        browser.evaluate("document.getElementById('log-in').click()")
        settled(browser, "logging in", "Logged in on COM3")

        before = sim.registers()
        fill_check(browser)
        browser.evaluate("document.getElementById('print').click()")
        settled(browser, "printing", "Logged in on COM3")
        message = browser.wait_in_page("the check's result",
                                       "document.getElementById('message').textContent")
        if message != f"Check printed: {TOTAL / 100:.2f}":
            raise Failure(f"the page says {message!r}")
        shown = browser.evaluate("[document.getElementById('check-result').textContent,"
                                 " document.getElementById('xml').textContent]")
        if not shown[0] or "<" not in shown[1]:
            raise Failure(f"the check's result and XML are not shown: {shown}")
        tape = check_the_register(sim, before)
        if args.screenshot:
            browser.screenshot(args.screenshot)

        refusal = wrong_types_through_the_module(browser, manager)
        if refusal != "ArgumentRejectedError -32602 InvalidParams":
            raise Failure(f"wrong argument types gave {refusal!r}")
        print(f"the check on the tape:\n{tape}")
    except Failure:
        if manager is not None:
            sys.stderr.write(f"manager's errors:\n{manager.read_errors()}\n")
        raise
    finally:
        if browser is not None:
            browser.stop()
        if manager is not None and manager.process.stop() != 0:
            raise Failure(f"the manager did not end cleanly: {manager.read_errors()}")
        server.stop()
        sim.process.stop()



def run_in_scratch_folder(run, args, prefix):
    """Runs run(args, folder) in a scratch folder: 0 and "passed", or 1 and the failure."""
    with tempfile.TemporaryDirectory(prefix=prefix) as folder:
        try:
            run(args, folder)
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
    print("passed")
    return 0

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manager", required=True, help="KV5ManagerPlus")
    parser.add_argument("--sim", required=True, help="korvel-sim")
    parser.add_argument("--root", required=True, help="the folder served: clients/js")
    parser.add_argument("--chromium", help="the browser (default: chromium on the PATH)")
    parser.add_argument("--screenshot", help="save a picture of the page here")
    return run_in_scratch_folder(run, parser.parse_args(), "kv5-browser-")


if __name__ == "__main__":
    sys.exit(main())
