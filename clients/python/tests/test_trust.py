"""Another local account never gets this user's token or passwords.

The other account is a forked child that became nobody (uid 65534); these tests need
root and are skipped without it. What it was sent is asserted to be nothing.
"""

import os
import shutil
import socket

import pytest

from foreign import NOBODY, ForeignListener, ManagerFiles
from kv5manager import Connection
from kv5manager.errors import ConnectError

TOKEN = "the-live-local-token"

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="changing uid needs root")


@pytest.fixture
def runtime(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(tmp_path / "run"))
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))  # no [RemoteHosts]
    os.makedirs(tmp_path / "run", mode=0o700)
    return str(tmp_path / "run" / "KV5Manager")


@pytest.fixture
def ours():
    """A stand-in for the manager: a listener of this user on 127.0.0.1."""
    with socket.socket(socket.AF_INET) as s:
        s.bind(("127.0.0.1", 0))
        s.listen(4)
        yield s


def refusal(host):
    with pytest.raises(ConnectError) as caught:
        Connection(host, connect_timeout=2.0)
    return str(caught.value)


def assert_nothing_arrived(attacker):
    received = attacker.received()
    assert b"Authorization" not in received and TOKEN.encode() not in received
    assert received == b""


def test_another_loopback_address_on_the_managers_port_gets_no_token(runtime, ours):
    port = ours.getsockname()[1]
    attacker = ForeignListener("::1", port)
    try:
        files = ManagerFiles(runtime, TOKEN, [f"ws://127.0.0.1:{port}/"])
        for host in (f"[::1]:{port}", f"ws://[::1]:{port}/", "::1"):
            assert "no token" in refusal(host), host
        files.release()
        # Advertised, but held by the other account: the socket table tells.
        files = ManagerFiles(runtime, TOKEN, [f"ws://127.0.0.1:{port}/", f"ws://[::1]:{port}/"])
        assert f"belongs to uid {NOBODY}" in refusal(f"[::1]:{port}")
        assert_nothing_arrived(attacker)
        files.release()
    finally:
        attacker.close()


def test_stale_files_and_a_foreign_listener_on_the_advertised_port_get_nothing(runtime):
    attacker = ForeignListener("127.0.0.1")
    try:
        files = ManagerFiles(runtime, TOKEN, [f"ws://127.0.0.1:{attacker.port}/"])
        # Our lock is held, but what listens is not ours.
        assert f"belongs to uid {NOBODY}" in refusal(None)
        files.release()  # the manager has ended
        for host in (None, "localhost", "127.0.0.1"):
            assert "stale" in refusal(host), host
        assert_nothing_arrived(attacker)
    finally:
        attacker.close()


@pytest.fixture
def planted_tmp_folder(monkeypatch, tmp_path):
    """/tmp/KV5Manager-<uid> made first by another account, with its own files inside."""
    folder = f"/tmp/KV5Manager-{os.geteuid()}"
    if os.path.lexists(folder):
        pytest.skip(f"{folder} exists already; it is not this test's to replace")
    monkeypatch.delenv("XDG_RUNTIME_DIR", raising=False)
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    attacker = ForeignListener("127.0.0.1")
    os.mkdir(folder, 0o700)
    try:
        ManagerFiles(folder, TOKEN, [f"ws://127.0.0.1:{attacker.port}/"])  # lock held: leaked
        for root, dirs, files in os.walk(folder):
            for name in [root] + [os.path.join(root, f) for f in files]:
                os.chown(name, NOBODY, NOBODY)
        yield folder, attacker
    finally:
        attacker.close()
        shutil.rmtree(folder, ignore_errors=True)


def test_a_tmp_folder_another_account_made_is_not_used(planted_tmp_folder):
    folder, attacker = planted_tmp_folder
    from kv5manager.endpoint import runtime_folder
    assert runtime_folder() != folder
    assert "no KV5ManagerPlus runs" in refusal(None)
    assert_nothing_arrived(attacker)


def test_the_manager_falls_back_and_starts_when_the_tmp_folder_is_taken(
        planted_tmp_folder, tmp_path):
    from world import Manager, Sim
    folder, attacker = planted_tmp_folder
    sim = Sim(str(tmp_path))
    manager = Manager(str(tmp_path), sim)
    manager.env_changes = {"XDG_RUNTIME_DIR": None,
                           "XDG_CACHE_HOME": os.environ["XDG_CACHE_HOME"]}
    try:
        manager.start()
        said = "".join(manager.output)
        assert "using the runtime folder" in said and folder in said, said
        with Connection(connect_timeout=5.0) as connection:
            assert connection.connected
    finally:
        manager.stop()
        sim.stop()
    assert_nothing_arrived(attacker)
