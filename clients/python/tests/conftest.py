import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))  # the package, used in place
sys.path.insert(0, HERE)

from world import Manager, Sim  # noqa: E402


@pytest.fixture
def world(tmp_path, monkeypatch):
    """A simulated register on COM3 and a manager for it, found as this user's manager."""
    sim = Sim(str(tmp_path))
    manager = Manager(str(tmp_path), sim)
    env = manager.env()
    for name in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
                 "XDG_DATA_DIRS"):
        monkeypatch.setenv(name, env[name])
    manager.start()
    yield sim, manager
    manager.stop()
    sim.stop()


@pytest.fixture
def sim(world):
    return world[0]


@pytest.fixture
def manager(world):
    return world[1]
