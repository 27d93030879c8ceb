#!/usr/bin/env python3
"""A Node till (restart_check.mjs, through clients/js/local-manager.js) across a restart of
KV5ManagerPlus: the manager makes a new token at every start, and the till's reconnection
must find it, as read from the runtime folder, and log in again.

The manager listens on a fixed port found free, so that the restarted one is reached at the
same address; everything it keeps lives in a scratch folder with its own XDG folders.
"""

import argparse
import os
import socket
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_check_test import (  # noqa: E402
    BOUND, Failure, Process, Simulator, wait_for, run_in_scratch_folder)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Manager:
    def __init__(self, manager_path, folder, link, port):
        self.path = manager_path
        self.env = dict(os.environ)
        for name, sub in [("XDG_RUNTIME_DIR", "run"), ("XDG_STATE_HOME", "state"),
                          ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                          ("XDG_DATA_DIRS", "data")]:
            self.env[name] = os.path.join(folder, sub)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], 0o700, exist_ok=True)
        self.token_file = os.path.join(self.env["XDG_RUNTIME_DIR"], "KV5Manager", "token")
        self.config = os.path.join(folder, "kv5.conf")
        with open(self.config, "w", encoding="utf-8") as f:
            f.write(f"[Ports]\nCOM3={link}\n[Automation]\nPort={port}\n")
        self.errors = os.path.join(folder, "manager.err")
        self.process = None

    def start(self):
        self.process = Process([self.path, "--headless", "--config", self.config], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=open(self.errors, "ab"))
        return wait_for("the manager's token", self._token)

    def _token(self):
        if self.process.popen.poll() is not None:
            raise Failure(f"the manager ended at start: {self.read_errors()}")
        try:
            with open(self.token_file, encoding="ascii") as f:
                return f.read().strip()
        except FileNotFoundError:
            return None

    def stop(self):
        code = self.process.stop()
        if code != 0:
            raise Failure(f"the manager ended with {code}: {self.read_errors()}")
        wait_for("the token withdrawn", lambda: not os.path.exists(self.token_file))

    def read_errors(self):
        with open(self.errors, encoding="utf-8", errors="replace") as f:
            return f.read()


def run(args, folder):
    sim = Simulator(args.sim, folder)
    manager = Manager(args.manager, folder, sim.link, free_port())
    till = None
    try:
        first = manager.start()
        till = subprocess.Popen([args.node, args.script], env=manager.env, text=True,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, encoding="utf-8")
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(l.rstrip("\n") for l in till.stdout))
        reader.start()
        wait_for("the till ready", lambda: "ready" in lines or till.poll() is not None)
        if "ready" not in lines:
            reader.join(BOUND)
            raise Failure(f"the till did not get ready: {lines} {till.stderr.read()}")
        manager.stop()
        second = manager.start()
        if second == first:
            raise Failure("the restarted manager kept its token")
        try:
            till.wait(BOUND)
        except subprocess.TimeoutExpired:
            raise Failure(f"the till did not end after the restart: {lines}") from None
        reader.join(BOUND)
        wanted = ["ready", "reconnected: the till was lost, the token is new",
                  "logged in again on COM3"]
        if till.returncode != 0 or lines != wanted:
            raise Failure(f"the till said {lines} and ended with {till.returncode}, not "
                          f"{wanted}:\n{till.stderr.read()}")
        print("\n".join(lines))
    finally:
        if till is not None and till.poll() is None:
            till.kill()
            till.wait()
        if manager.process is not None:
            manager.process.stop()
        sim.process.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manager", required=True, help="KV5ManagerPlus")
    parser.add_argument("--sim", required=True, help="korvel-sim")
    parser.add_argument("--node", default="node")
    parser.add_argument("--script", required=True, help="restart_check.mjs")
    return run_in_scratch_folder(run, parser.parse_args(), "kv5-restart-js-")


if __name__ == "__main__":
    sys.exit(main())
