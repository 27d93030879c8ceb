"""Calls of each result kind, and the errors a caller sees, against a manager and korvel-sim."""

import pytest

import kv5manager

LOGIN = (3, "Іванова", "0000000000", 0, "pytest")


@pytest.fixture
def till(manager):
    with kv5manager.Connection() as connection, connection.create() as till:
        till.Init(*LOGIN)
        yield till


def test_every_result_kind_comes_back_as_its_value(till, sim):
    cases = [
        # (member, args, what it gives)
        ("OpenCheck", ["Відділ 1"], None),                      # flag
        ("FiscalLine", ["Молоко", 3, 1050, 0, 1, 0, 0], 3150),  # amount
        ("GetCheckSum", [], 3150),                              # field
        ("CloseCheck", [], 3150),                               # total
        ("GetPortNumber", [], 3),                               # field
        ("SetShowErrorMessages", [0], None),                    # none
    ]
    for member, args, expected in cases:
        assert getattr(till, member)(*args) == expected, member
    result = till.GetCheckResult()                              # text
    assert result.split(";")[0] == sim.registers()["last_check"]
    assert till.GetCheckResultXML().startswith("<?xml")         # text
    assert isinstance(till.GetPrinterSerialNumber(), str)       # anyText
    assert sim.registers()["sales"] == "3150"


def test_arguments_by_name_reach_the_device_as_by_position(till, sim):
    till.OpenCheck(DepartmentName="Відділ 2")
    assert till.FiscalLine("Хліб", Qty=2, Price=1100, GoodsDividual=0, Tax1Index=1,
                           Tax2Index=0, Article=0) == 2200
    till.CloseCheck()
    assert sim.registers()["sales"] == "2200"


def test_a_failure_status_is_raised_with_its_name_and_the_devices_account(till, sim):
    assert sim.command("next HARDPAPER").startswith("OK")
    with pytest.raises(kv5manager.HResultError) as failure:
        till.OpenCheck("Відділ 1")
    assert failure.value.hr == 0x80004005
    assert failure.value.hr_name == "E_FAIL" == failure.value.hrName
    assert failure.value.member == "OpenCheck"
    assert failure.value.device_code == "HARDPAPER"
    assert failure.value.device_message
    assert "E_FAIL" in str(failure.value)
    # invoke gives the same answer as a result, without raising.
    assert till.invoke("GetCheckSum").ok


def test_init_with_a_wrong_password_fails_and_a_right_one_logs_in(manager, sim):
    with kv5manager.Connection() as connection:
        with connection.create() as till:
            with pytest.raises(kv5manager.HResultError) as failure:
                till.Init(3, "Іванова", "9999999999", 0, "pytest")
            assert failure.value.hr_name == "E_FAIL"
        with connection.create() as till:
            assert till.Init(*LOGIN) is None
            assert till.GetPortNumber() == 3


def test_the_transports_refusals_are_raised_with_their_codes(till):
    cases = [
        ("a text for a number", lambda: till.FiscalLine("Молоко", "три", 1050, 0, 1, 0, 0),
         kv5manager.RpcError.INVALID_ARGUMENTS),
        ("a number for a text", lambda: till.OpenCheck(5), kv5manager.RpcError.INVALID_ARGUMENTS),
        ("an unknown member", lambda: till.invoke("NoSuchMember"),
         kv5manager.RpcError.UNKNOWN_MEMBER),
        ("an unknown program id", lambda: till.connection.create("KV5Manager.Nothing"),
         kv5manager.RpcError.INVALID_ARGUMENTS),
    ]
    for name, call, code in cases:
        with pytest.raises(kv5manager.RpcError) as refusal:
            call()
        assert refusal.value.code == code, name
        rejected = isinstance(refusal.value, kv5manager.ArgumentRejected)
        assert rejected == (code == kv5manager.RpcError.INVALID_ARGUMENTS), name
    # A wrong count is refused before anything is sent, as Python itself would.
    with pytest.raises(TypeError):
        till.FiscalLine("Молоко", 3)
    assert till.GetPortNumber() == 3, "the object survives its caller's mistakes"


def test_a_wrong_token_is_refused_with_its_code(manager):
    with pytest.raises(kv5manager.NotAuthorised) as refusal:
        kv5manager.Connection("localhost:" + manager.url.rsplit(":", 1)[1].strip("/"),
                              token="0" * 64)
    assert refusal.value.code == kv5manager.RpcError.NOT_AUTHORISED


def test_describe_gives_types_directions_result_kinds_and_status_names(manager):
    with kv5manager.Connection() as connection:
        members = {m["name"]: m for m in connection.describe()["members"]}
        line = members["FiscalLine"]
        assert line["result"] == "amount"
        assert [p["direction"] for p in line["params"]][-1] == "out"
        assert line["params"][1]["type"] == "long"
        assert connection.hresults["E_FAIL"] == 2147500037
        till = connection.create()
        assert "GoodsName" in str(till.FiscalLine.__signature__)
        assert till.FiscalLine.__doc__.startswith("method FiscalLine")


def test_the_legacy_objects_properties_read_and_write(manager):
    with kv5manager.Connection() as connection:
        with connection.create("KV5Manager.Application") as app:
            assert app.Init(*LOGIN) == 1
            assert app.GetPortNumber() == 3
            assert app.ShowStatusDialogs == 0
            app.CheckSumm = 5  # writes to the totals succeed and change nothing
            assert app.CheckSumm == 0
            assert app.Done() == 1


def test_a_released_object_can_no_longer_be_called(manager):
    with kv5manager.Connection() as connection:
        with connection.create() as till:
            pass
        assert till.released
        with pytest.raises(kv5manager.ObjectLost):
            till.GetPortNumber()
        till.release()  # a second release does nothing


def test_a_value_that_means_failure_keeps_its_reason_until_the_next_call(till):
    # No check open: CloseCheck answers S_OK with 0, and the manager says why.
    assert till.CloseCheck() == 0
    assert till.last_reason is not None
    assert (till.last_reason.code, till.last_reason.source) == ("NOCHECKOPEN", "manager")
    assert till.last_reason.message
    assert till.GetPortNumber() == 3
    assert till.last_reason is None


@pytest.fixture
def other(manager):
    """A second till on the same port, on a connection of its own."""
    with kv5manager.Connection() as connection, connection.create() as other:
        other.Init(*LOGIN)
        yield other


def test_the_lock_is_held_for_the_block_and_released_however_it_ends(till, other, sim):
    with till.locked(timeout_ms=1000) as held:
        assert held is till
        with pytest.raises(kv5manager.MemberRefused) as refused:
            other.OpenCheck("Відділ 2")
        assert refused.value.reason.code == "LOCKED"
        till.OpenCheck("Відділ 1")
        till.FiscalLine("Хліб", 1, 2200, 0, 1, 0, 0)
        till.CloseCheck()
    with other.locked(timeout_ms=1000):
        pass  # had at once: the block above let it go

    class Mistake(Exception):
        pass

    with pytest.raises(Mistake):
        with till.locked(timeout_ms=1000):
            raise Mistake()
    with other.locked(timeout_ms=1000):
        pass  # let go by the block that raised, too
    assert sim.registers()["sales"] == "2200"


def test_a_lock_not_had_raises_its_reason_and_the_block_does_not_run(till, other):
    ran = []
    with other.locked(timeout_ms=1000):
        with pytest.raises(kv5manager.MemberRefused) as refused:
            with till.locked(timeout_ms=200):
                ran.append(True)
    assert not ran
    assert refused.value.member == "LockPrinter"
    assert refused.value.reason.code == "LOCKTIMEOUT"
    with till.locked(timeout_ms=1000):
        pass


def test_a_call_behind_another_threads_waiting_lock_is_refused_not_held(manager, other):
    """Two tills on one connection: while one thread's LockPrinter waits for the lock, the
    other thread's call is refused at once instead of waiting minutes behind it."""
    import threading

    with kv5manager.Connection(call_timeout=30) as shared, \
            shared.create() as first, shared.create() as second:
        first.Init(*LOGIN)
        second.Init(*LOGIN)
        waited = []
        with other.locked(timeout_ms=1000):
            waiter = threading.Thread(
                target=lambda: waited.append(first.invoke("LockPrinter", 8000)))
            waiter.start()
            with pytest.raises(kv5manager.ConnectionInUse):
                second.GetPortNumber()
            assert waiter.is_alive(), "refused while the LockPrinter still waits, not after it"
        waiter.join(30)
        assert not waiter.is_alive()
        # Let go by `other`, the lock went to the waiting call, which then succeeded.
        assert waited and waited[0].ok
        first.UnlockPrinter()
        assert second.GetPortNumber() == 3, "the connection serves again once nobody waits"
