"""A manager that goes away: mid-call, and restarted under the client's feet."""

import os
import subprocess
import sys
import threading

import pytest

import kv5manager
from world import BOUND, wait_until

LOGIN = (3, "Іванова", "0000000000", 0, "pytest")
HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.dirname(HERE)


def test_a_manager_killed_mid_call_fails_the_call_with_a_clear_error(manager, sim):
    connection = kv5manager.Connection()
    till = connection.create()
    till.Init(*LOGIN)
    # The device hears the check's opening and never answers, so the call stays pending.
    assert sim.command("next").startswith("OK")
    outcome = {}

    def open_check():
        try:
            till.OpenCheck("Відділ 1")
        except Exception as e:  # noqa: BLE001 - the test looks at what it was
            outcome["error"] = e

    caller = threading.Thread(target=open_check)
    caller.start()
    wait_until(lambda: any(m.startswith("PREP") for m in sim.heard()), what="PREP at the device")
    manager.kill()
    caller.join(BOUND)
    assert not caller.is_alive(), "the pending call must end when the manager goes"
    error = outcome.get("error")
    assert isinstance(error, kv5manager.ConnectionLost), repr(error)
    assert "went away during OpenCheck" in str(error)
    assert error.lost == [till] and till.lost
    with pytest.raises(kv5manager.ConnectionLost):
        connection.create()
    connection.close()


def test_reconnection_after_a_restart_names_the_objects_lost(manager, sim):
    connection = kv5manager.Connection()
    till = connection.create()
    till.Init(*LOGIN)
    released = connection.create()
    released.release()
    old_url = connection.url
    assert manager.stop(), "the manager ends cleanly"
    manager.start()  # a new port and a new token
    with pytest.raises(kv5manager.ConnectionLost) as gone:
        till.GetPortNumber()
    assert gone.value.lost == [till]
    lost = connection.reconnect()
    assert lost == [till] and till.lost and not released.lost
    assert connection.url != old_url
    with pytest.raises(kv5manager.ObjectLost):
        till.GetPortNumber()
    with connection.create() as again:
        again.Init(*LOGIN)
        assert again.GetPortNumber() == 3
    connection.close()


def test_reconnect_to_a_manager_that_does_not_come_back_gives_up_within_its_bound(manager):
    connection = kv5manager.Connection(connect_timeout=1.0)
    manager.stop()
    with pytest.raises(kv5manager.ConnectError):
        connection.reconnect()


def test_the_ten_line_example_prints_a_check(manager, sim):
    example = os.path.join(PACKAGE, "examples", "print_check.py")
    with open(example, encoding="utf-8") as f:
        assert len([line for line in f if line.strip()]) <= 10
    env = dict(os.environ, PYTHONPATH=PACKAGE)
    run = subprocess.run([sys.executable, example], env=env, capture_output=True, text=True,
                         timeout=60)
    assert run.returncode == 0, run.stderr
    assert "5350" in run.stdout
    registers = sim.registers()
    assert registers["checks"] == "1" and registers["sales"] == "5350"
    assert registers["last_check"] in run.stdout
