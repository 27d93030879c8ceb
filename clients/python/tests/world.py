"""korvel-sim and a KV5ManagerPlus run as child processes in a scratch folder.

The manager gets the folder's runtime, configuration, state and data folders, and the
test process takes the same runtime folder, so that a client finds the manager's address
and token exactly as a program of the same user would; the data folders are empty, so
that no manager installed on this machine is ever started.

Every wait has a bound; none sleeps a fixed time hoping something happened.
"""

import os
import re
import signal
import socket
import subprocess
import threading
import time

BOUND = 10.0


def wait_until(condition, bound=BOUND, what="the condition"):
    deadline = time.monotonic() + bound
    while not condition():
        if time.monotonic() >= deadline:
            raise TimeoutError(f"{what} did not come within {bound} s")
        time.sleep(0.02)


def program(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError(f"{variable} must name the built program (got {path!r})")
    return path


class Sim:
    """korvel-sim on a pseudo-terminal, with its log of every frame and a control socket."""

    def __init__(self, folder):
        self.folder = folder
        self.link = os.path.join(folder, "tty")
        self.log = os.path.join(folder, "sim.log")
        self.control = os.path.join(folder, "control")
        with open(os.path.join(folder, "sim.err"), "wb") as err:
            self.process = subprocess.Popen(
                [program("KORVEL_SIM"), "--link", self.link, "--log", self.log,
                 "--control", self.control], stdout=subprocess.DEVNULL, stderr=err)
        # It links its line last, so a live link means it is ready.
        wait_until(lambda: os.path.exists(self.link), what="korvel-sim's line")

    def command(self, line):
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(BOUND)
            s.connect(self.control)
            s.sendall(line.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        return answer.decode().strip()

    def registers(self):
        answer = self.command("registers")
        assert answer.startswith("OK "), answer
        return dict(field.split("=", 1) for field in answer[3:].split())

    def heard(self):
        """What the device heard, in order."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return [m.group(1) for m in re.finditer(r" RX (.*)", f.read())]
        except FileNotFoundError:
            return []

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(BOUND)


class Manager:
    """KV5ManagerPlus --headless with its own folders, on a port the kernel picks."""

    def __init__(self, folder, sim):
        self.folder = folder
        self.config = os.path.join(folder, "kv5.conf")
        with open(self.config, "w", encoding="utf-8") as f:
            f.write(f"[Ports]\nCOM3={sim.link}\n[Automation]\nPort=0\n")
        self.process = None
        self.url = None
        self.output = []
        # Variables to set (or, given None, to leave out) on top of the folders above.
        self.env_changes = {}

    def env(self):
        env = dict(os.environ)
        for name, sub in (("XDG_RUNTIME_DIR", "run"), ("XDG_STATE_HOME", "state"),
                          ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                          ("XDG_DATA_DIRS", "data")):
            env[name] = os.path.join(self.folder, sub)
        env["QT_QPA_PLATFORM"] = "offscreen"
        for name, value in self.env_changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def start(self):
        os.makedirs(os.path.join(self.folder, "run"), mode=0o700, exist_ok=True)
        self.process = subprocess.Popen(
            [program("KV5_MANAGER"), "--headless", "--config", self.config],
            env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        heard = threading.Event()

        def read():
            # Drained to its end, so that the manager never blocks on a full pipe.
            for line in self.process.stdout:
                self.output.append(line)
                found = re.search(r"listening on (\S+)", line)
                if found and not heard.is_set():
                    self.url = found.group(1)
                    heard.set()

        self.reader = threading.Thread(target=read)
        self.reader.start()
        if not heard.wait(BOUND):
            self.kill()
            raise TimeoutError("KV5ManagerPlus did not say where it listens")
        return self

    def stop(self):
        """Ends it as its service would; True when it ended cleanly."""
        return self._end(signal.SIGTERM) == 0

    def kill(self):
        self._end(signal.SIGKILL)

    def _end(self, number):
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(number)
        code = self.process.wait(30)
        self.reader.join(BOUND)
        return code
