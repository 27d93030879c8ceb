"""What a call to the manager can raise. Everything derives from Kv5Error.

The kinds mean the same in the package's C++ and JavaScript siblings:

    MemberRefused      the member answered a failure status; `reason` says why
    NotAuthorised      the manager refused the token or the origin
    ConnectionLost     the manager went away before or during the call
    CallTimeout        no answer within call_timeout; the connection is closed
    ArgumentRejected   an argument the member cannot take, found here or by the manager
"""

from typing import Any, Iterable, List, NamedTuple, Optional, Union


class Reason(NamedTuple):
    """Why a call did not succeed, as the manager sent it with the call's answer.

    code: a stable mnemonic ("HARDPAPER", "LOCKED", ...); message: what the cashier would
    be shown; source: "device" when the register refused, "manager" when the manager did.
    """

    code: str
    message: str
    source: str

    @classmethod
    def from_answer(cls, answer: Any) -> Optional["Reason"]:
        """The reason in an invoke answer, or None when it carries none."""
        reason = answer.get("reason") if isinstance(answer, dict) else None
        if not isinstance(reason, dict):
            return None
        return cls(str(reason.get("code", "")), str(reason.get("message", "")),
                   str(reason.get("source", "")))

    def __str__(self) -> str:
        return f"{self.code} ({self.source}): {self.message}"


class Kv5Error(Exception):
    """Anything that kept a call from giving its result."""


class ConnectError(Kv5Error):
    """No manager answered, or it did not let this program in."""


class ManagerTooOld(ConnectError):
    """The manager is older than this client needs, or does not say its version."""


class RpcError(Kv5Error):
    """The transport refused a request: its JSON-RPC error code and message.

    The codes: -32700 not JSON, -32600 not a request, -32601 unknown method or member,
    -32602 wrong arguments or unknown program id, -32001 no such object, -32002 not
    authorised.
    """

    PARSE_ERROR = -32700
    INVALID_REQUEST = -32600
    UNKNOWN_MEMBER = -32601
    INVALID_ARGUMENTS = -32602
    UNKNOWN_OBJECT = -32001
    NOT_AUTHORISED = -32002

    def __init__(self, code: int, message: str, member: Optional[str] = None) -> None:
        self.code = code
        self.message = message
        self.member = member
        where = f"{member}: " if member else ""
        super().__init__(f"{where}{message} ({code})")

    @staticmethod
    def of(code: int, message: str, member: Optional[str] = None) -> "RpcError":
        """The error for a JSON-RPC error code: its own kind where it has one."""
        kind = _RPC_KINDS.get(code, RpcError)
        return kind(code, message, member)


class NotAuthorised(ConnectError, RpcError):
    """The manager refused this program's token or origin (HTTP 401/403 at the handshake,
    or JSON-RPC -32002). Another token is needed; trying again with this one will not do."""

    def __init__(self, code: int = RpcError.NOT_AUTHORISED, message: str = "not authorised",
                 member: Optional[str] = None) -> None:
        RpcError.__init__(self, code, message, member)


class ArgumentRejected(RpcError, TypeError):
    """An argument the member cannot take: the manager's -32602, or this package's own check
    of the count and types before anything is sent. A TypeError too, as Python's own."""

    def __init__(self, code: int = RpcError.INVALID_ARGUMENTS, message: str = "",
                 member: Optional[str] = None) -> None:
        super().__init__(code, message, member)


_RPC_KINDS = {RpcError.NOT_AUTHORISED: NotAuthorised,
              RpcError.INVALID_ARGUMENTS: ArgumentRejected}


class MemberRefused(Kv5Error):
    """A member answered with a failure status, such as E_FAIL.

    `hr` is the unsigned status code, `hr_name` its name ("E_FAIL"), `value` the out value
    if the answer had one. `reason` is why, as the manager sent it with this call's answer
    (Reason(code, message, source), or None from a manager that sends none);
    `device_code` and `device_message` repeat its code and message.
    """

    def __init__(self, member: str, hr: int, hr_name: str,
                 value: Union[int, float, str, None] = None,
                 reason: Optional[Reason] = None) -> None:
        self.member = member
        self.hr = hr
        self.hr_name = hr_name
        self.value = value
        self.reason = reason
        text = f"{member}: {hr_name} (0x{hr:08X})"
        if reason is not None:
            text += f": {reason.message} [{reason.code}, {reason.source}]"
        super().__init__(text)

    @property
    def hrName(self) -> str:  # noqa: N802 - the name the transport uses
        return self.hr_name

    @property
    def device_code(self) -> str:
        return self.reason.code if self.reason else ""

    @property
    def device_message(self) -> str:
        return self.reason.message if self.reason else ""


# The name this error had before the kinds were shared with the other clients.
HResultError = MemberRefused


class ConnectionLost(Kv5Error):
    """The manager went away: the connection closed before or during a call.

    `lost` lists the objects the connection had made; the manager released them all.
    `Connection.reconnect()` opens a new connection and returns the same list.
    """

    def __init__(self, message: str, lost: Iterable[Any] = ()) -> None:
        self.lost: List[Any] = list(lost)
        super().__init__(message)


class CallTimeout(Kv5Error):
    """No answer came within the connection's call_timeout.

    The connection is closed with it, so that a late answer can never be taken for the
    answer of a later call: `lost` lists the objects it took, the next call raises
    ConnectionLost, and `Connection.reconnect()` opens a new one.
    """

    def __init__(self, message: str, lost: Iterable[Any] = ()) -> None:
        self.lost: List[Any] = list(lost)
        super().__init__(message)


class ConnectionInUse(Kv5Error):
    """Another thread's LockPrinter is waiting on this connection.

    A connection answers its calls one at a time, so this call would wait behind that
    LockPrinter, perhaps for minutes. Nothing was sent: give each till its own Connection.
    """


class ObjectLost(Kv5Error):
    """A call on an object that a lost connection took with it, or one already released."""
