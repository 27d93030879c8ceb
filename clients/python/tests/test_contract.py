"""What a client may rely on whatever the manager does: its version checked at connect,
refused tokens, a call that is never answered, the package's own argument check, each
answer's reason. Against a stand-in manager that can be made to misbehave."""

import threading

import pytest

import kv5manager
from fake_manager import FakeManager, answers
from world import BOUND, wait_until

TOKEN = "a-token"


def connect(fake, **options):
    return kv5manager.Connection(fake.url, token=TOKEN, **options)


@pytest.mark.parametrize("reported, refusal", [
    (None, "(it reports none)"),
    ("1.0.9", "(it reports 1.0.9)"),
    ("0.9.12", "(it reports 0.9.12)"),
    ("1.1", "(it reports 1.1)"),
    ("1.1.0", None),
    ("1.10.0", None),
    ("2.0.0", None),
])
def test_a_manager_older_than_the_client_needs_is_refused_at_connect(reported, refusal):
    with FakeManager(answers(version=reported)) as fake:
        if refusal is None:
            with connect(fake) as connection:
                assert connection.manager_version == reported
            return
        with pytest.raises(kv5manager.ManagerTooOld) as caught:
            connect(fake)
        assert isinstance(caught.value, kv5manager.ConnectError)
        message = str(caught.value)
        assert f"KV5ManagerPlus at {fake.url} is older than 1.1.0" in message, message
        assert refusal in message
        assert [r["method"] for r in fake.requests] == ["describe"], "nothing more is asked"


@pytest.mark.parametrize("status", [401, 403])
def test_a_refused_handshake_is_not_authorised(status):
    with FakeManager(answers(), handshake_status=status) as fake:
        with pytest.raises(kv5manager.NotAuthorised) as caught:
            connect(fake)
    error = caught.value
    assert isinstance(error, kv5manager.ConnectError) and isinstance(error, kv5manager.RpcError)
    assert error.code == kv5manager.RpcError.NOT_AUTHORISED
    assert str(status) in str(error)


def test_a_call_never_answered_times_out_and_closes_the_connection():
    released = threading.Event()

    def late(request):
        # The first call's answer comes only after its caller gave up on it.
        if not released.is_set():
            released.wait(BOUND)
            return {"result": {"hr": 0, "hrName": "S_OK", "value": 111}}
        return {"result": {"hr": 0, "hrName": "S_OK", "value": 222}}

    with FakeManager(answers(invoke=late)) as fake:
        connection = connect(fake, call_timeout=0.3)
        till = connection.create()
        with pytest.raises(kv5manager.CallTimeout) as caught:
            till.GetPortNumber()
        assert isinstance(caught.value, kv5manager.Kv5Error)
        assert "GetPortNumber" in str(caught.value) and "reconnect()" in str(caught.value)
        assert caught.value.lost == [till] and till.lost
        assert not connection.connected
        # Never half-usable: the next call fails at once instead of waiting out its bound.
        with pytest.raises(kv5manager.ObjectLost):
            till.GetPortNumber()
        with pytest.raises(kv5manager.ConnectionLost):
            connection.create()
        released.set()
        assert connection.reconnect() == [till]
        again = connection.create()
        assert again.GetPortNumber() == 222, "a late answer is never another call's"
        connection.close()


def test_a_call_waiting_behind_one_that_times_out_fails_as_connection_lost():
    with FakeManager(answers()) as fake:
        connection = connect(fake, call_timeout=1.0)
        first, second = connection.create(), connection.create()
        outcome = {}

        def call(name, till):
            try:
                till.GetPortNumber()
            except kv5manager.Kv5Error as e:
                outcome[name] = e

        caller = threading.Thread(target=call, args=("first", first))
        caller.start()
        wait_until(lambda: any(r["method"] == "invoke" for r in fake.requests),
                   what="the first call at the manager")
        # Sent after the first: it waits its turn, or finds the connection gone already.
        call("second", second)
        caller.join(BOUND)
        assert isinstance(outcome["first"], kv5manager.CallTimeout), outcome
        assert isinstance(outcome["second"], (kv5manager.ConnectionLost, kv5manager.ObjectLost)), \
            outcome
        assert len([r for r in fake.requests if r["method"] == "invoke"]) == 1
        connection.close()


def test_the_packages_own_argument_check_sends_nothing():
    with FakeManager(answers(invoke=lambda r: {"result": {"hr": 0, "hrName": "S_OK"}})) as fake:
        with connect(fake) as connection:
            till = connection.create()
            cases = [
                ("a number for a text", lambda: till.OpenCheck(5)),
                ("a flag for a text", lambda: till.OpenCheck(True)),
                ("too many arguments", lambda: till.OpenCheck("Відділ 1", 2)),
                ("an unknown name", lambda: till.OpenCheck(Department="Відділ 1")),
                ("none at all", lambda: till.OpenCheck()),
            ]
            for name, call in cases:
                with pytest.raises(kv5manager.ArgumentRejected) as caught:
                    call()
                assert caught.value.code == kv5manager.RpcError.INVALID_ARGUMENTS, name
                assert caught.value.member == "OpenCheck", name
                assert isinstance(caught.value, TypeError), name
            assert not [r for r in fake.requests if r["method"] == "invoke"]
            assert till.OpenCheck(DepartmentName="Відділ 1") is None


def test_the_reason_of_each_answer_is_the_calls_own():
    replies = iter([
        {"hr": 2147500037, "hrName": "E_FAIL",
         "reason": {"code": "HARDPAPER", "message": "Нет бумаги", "source": "device"}},
        {"hr": 0, "hrName": "S_OK", "value": 0,
         "reason": {"code": "NOCHECKOPEN", "message": "Чек не открыт", "source": "manager"}},
        {"hr": 0, "hrName": "S_OK", "value": 3},
    ])
    with FakeManager(answers(invoke=lambda r: {"result": next(replies)})) as fake:
        with connect(fake) as connection:
            till = connection.create()
            with pytest.raises(kv5manager.HResultError) as caught:
                till.GetPortNumber()
            refused = caught.value
            assert isinstance(refused, kv5manager.MemberRefused)
            assert refused.reason == kv5manager.Reason("HARDPAPER", "Нет бумаги", "device")
            assert (refused.device_code, refused.device_message) == ("HARDPAPER", "Нет бумаги")
            assert (refused.member, refused.hr_name, refused.hrName) == \
                ("GetPortNumber", "E_FAIL", "E_FAIL")
            assert till.GetPortNumber() == 0
            assert till.last_reason == ("NOCHECKOPEN", "Чек не открыт", "manager")
            assert till.GetPortNumber() == 3
            assert till.last_reason is None
