"""Which address and token a host name leads to; no manager needed."""

import pytest

from kv5manager.endpoint import Endpoint


@pytest.fixture
def folders(tmp_path, monkeypatch):
    run = tmp_path / "run" / "KV5Manager"
    run.mkdir(parents=True)
    (run / "endpoint").write_text("ws://127.0.0.1:40001/\n")
    (run / "token").write_text("localtoken\n")
    settings = tmp_path / "KV5Manager.conf"
    # As QSettings writes it: a key's ':' percent-encoded.
    settings.write_text("[RemoteHosts]\ntill2=tokenA\ntill3%3A18000=tokenB\n")
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(tmp_path / "run"))
    return str(settings)


def test_hosts_lead_to_their_address_and_token(folders):
    cases = [
        (None, "ws://127.0.0.1:40001/", "localtoken"),
        ("localhost", "ws://127.0.0.1:40001/", "localtoken"),
        (".", "ws://127.0.0.1:40001/", "localtoken"),
        ("localhost:40002", "ws://localhost:40002/", "localtoken"),
        ("till2", "ws://till2:17654/", "tokenA"),
        ("TILL2:17654", "ws://till2:17654/", "tokenA"),
        ("[::1]:40003", "ws://[::1]:40003/", "localtoken"),
        ("till3:18000", "ws://till3:18000/", "tokenB"),
        ("wss://till2:17654/", "wss://till2:17654/", "tokenA"),
    ]
    for host, url, token in cases:
        endpoint = Endpoint(host, settings=folders)
        assert (endpoint.url(), endpoint.token()) == (url, token), host


def test_a_given_token_wins_and_a_missing_one_is_explained(folders):
    assert Endpoint("till9", "mine", folders).token() == "mine"
    with pytest.raises(FileNotFoundError, match=r"\[RemoteHosts\]"):
        Endpoint("till9", settings=folders).token()


def test_no_running_manager_is_explained(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(tmp_path))
    with pytest.raises(FileNotFoundError, match="no KV5ManagerPlus runs"):
        Endpoint().url()
