"""What a call to the manager can raise. Everything derives from Kv5Error."""


class Kv5Error(Exception):
    """Anything that kept a call from giving its result."""


class ConnectError(Kv5Error):
    """No manager answered, or it did not let this program in."""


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

    def __init__(self, code, message, member=None):
        self.code = code
        self.message = message
        self.member = member
        where = f"{member}: " if member else ""
        super().__init__(f"{where}{message} ({code})")


class HResultError(Kv5Error):
    """A member answered with a failure status, such as E_FAIL.

    `hr` is the unsigned status code, `hr_name` its name ("E_FAIL"). For a device object
    the device's own account follows where the manager has one: `device_code` (the
    device's reply, such as "HARDPAPER", or the manager's own code) and `device_message`.
    """

    def __init__(self, member, hr, hr_name, value=None, device_code="", device_message=""):
        self.member = member
        self.hr = hr
        self.hr_name = hr_name
        self.value = value
        self.device_code = device_code
        self.device_message = device_message
        text = f"{member}: {hr_name} (0x{hr:08X})"
        if device_code or device_message:
            text += f": {device_message} [{device_code}]" if device_code else f": {device_message}"
        super().__init__(text)

    @property
    def hrName(self):  # noqa: N802 - the name the transport uses
        return self.hr_name


class ConnectionLost(Kv5Error):
    """The manager went away: the connection closed before or during a call.

    `lost` lists the objects the connection had made; the manager released them all.
    `Connection.reconnect()` opens a new connection and returns the same list.
    """

    def __init__(self, message, lost=()):
        self.lost = list(lost)
        super().__init__(message)


class ObjectLost(Kv5Error):
    """A call on an object that a lost connection took with it, or one already released."""
