"""Which address and token a host name leads to; no manager needed."""

import os

import pytest

from foreign import ManagerFiles
from kv5manager.endpoint import Endpoint, check, runtime_folder


@pytest.fixture
def folders(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(tmp_path / "run"))
    os.makedirs(tmp_path / "run", mode=0o700)
    files = ManagerFiles(str(tmp_path / "run" / "KV5Manager"), "localtoken",
                         ["ws://127.0.0.1:40001/", "ws://[::1]:40001/"])
    settings = tmp_path / "KV5Manager.conf"
    # As QSettings writes it: a key's ':' percent-encoded.
    settings.write_text("[RemoteHosts]\ntill2=tokenA\ntill3%3A18000=tokenB\n"
                        "127.0.0.1%3A40005=tokenC\n")
    yield str(settings), files
    files.release()


def test_hosts_lead_to_their_address_and_token(folders):
    settings, _ = folders
    cases = [
        (None, "ws://127.0.0.1:40001/", "localtoken"),
        ("localhost", "ws://127.0.0.1:40001/", "localtoken"),
        (".", "ws://127.0.0.1:40001/", "localtoken"),
        ("localhost:40002", "ws://localhost:40002/", "localtoken"),  # as written
        ("127.0.0.1", "ws://127.0.0.1:40001/", "localtoken"),  # the advertised port
        ("[::1]:40001", "ws://[::1]:40001/", "localtoken"),  # advertised
        ("ws://127.0.0.1:40001/", "ws://127.0.0.1:40001/", "localtoken"),
        ("::1", "ws://[::1]:40001/", "localtoken"),
        ("till2", "ws://till2:17654/", "tokenA"),
        ("TILL2:17654", "ws://till2:17654/", "tokenA"),
        ("till3:18000", "ws://till3:18000/", "tokenB"),
        ("wss://till2:17654/", "wss://till2:17654/", "tokenA"),
        ("127.0.0.1:40005", "ws://127.0.0.1:40005/", "tokenC"),  # not advertised: remote
    ]
    for host, url, token in cases:
        endpoint = Endpoint(host, settings=settings)
        assert (endpoint.url(), endpoint.token()) == (url, token), host


def test_a_loopback_address_the_manager_does_not_advertise_gets_no_local_token(folders):
    settings, _ = folders
    for host in ("[::1]:40003", "127.0.0.1:40002", "127.0.0.2", "ip6-localhost"):
        endpoint = Endpoint(host, settings=settings)
        assert not endpoint.uses_local_token(), host
        with pytest.raises(FileNotFoundError, match=r"\[RemoteHosts\]"):
            endpoint.token()


def test_a_given_token_wins_and_a_missing_one_is_explained(folders):
    settings, _ = folders
    assert Endpoint("till9", "mine", settings).token() == "mine"
    with pytest.raises(FileNotFoundError, match=r"\[RemoteHosts\]"):
        Endpoint("till9", settings=settings).token()


def test_no_running_manager_is_explained(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(tmp_path))
    with pytest.raises(FileNotFoundError, match="no KV5ManagerPlus runs"):
        Endpoint().url()


def test_files_of_a_manager_that_ended_are_stale(folders):
    _, files = folders
    files.release()
    with pytest.raises(FileNotFoundError, match="stale"):
        Endpoint().token()


@pytest.mark.parametrize("spoil, reason", [
    (lambda d: os.chmod(os.path.join(d, "token"), 0o644), "open to other users"),
    (lambda d: os.chmod(d, 0o755), "open to other users"),
    (lambda d: (os.remove(os.path.join(d, "token")),
                os.symlink("/etc/hostname", os.path.join(d, "token"))), "symbolic link"),
])
def test_files_another_account_could_have_made_or_read_are_not_shown(folders, spoil, reason):
    spoil(runtime_folder())
    with pytest.raises(FileNotFoundError, match=reason):
        Endpoint().token()


def test_the_trust_rule(tmp_path):
    mine = tmp_path / "mine"
    mine.mkdir(mode=0o700)
    (tmp_path / "link").symlink_to(mine)
    assert check(str(mine), True) is None
    assert "symbolic link" in check(str(tmp_path / "link"), True)
    assert "missing" in check(str(tmp_path / "none"), True)
    assert "not a regular file" in check(str(mine), False)
