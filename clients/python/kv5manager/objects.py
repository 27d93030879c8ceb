"""Automation objects, with one Python method per member of their interface.

The classes are built from the manager's own `describe` answer when a connection first
needs them, so a client never carries a copy of the member table that could drift from
the manager it talks to.
"""

import inspect
import keyword

from .errors import HResultError, ObjectLost

# Members that tell why the device refused: read after a failure to fill the exception.
_ERROR_CODE_MEMBER = "GetLastErrorCode"
_ERROR_MESSAGE_MEMBER = "GetLastErrorMessage"

_PY_TYPES = {"long": int, "double": float, "text": str}


def failed(hr):
    """A status code with its severity bit set is a failure; all others are success."""
    return bool(hr & 0x80000000)


class Result:
    """One answer to invoke: the status, its name and the out value (None if none)."""

    __slots__ = ("hr", "hr_name", "value")

    def __init__(self, hr, hr_name, value=None):
        self.hr = hr
        self.hr_name = hr_name
        self.value = value

    @property
    def ok(self):
        return not failed(self.hr)

    def __repr__(self):
        return f"Result({self.hr_name}, value={self.value!r})"


class AutomationObject:
    """An object the manager made for this connection (`Connection.create`).

    Used as a context manager it is released on leaving the block; `release()` does the
    same at any time. Once its connection is lost, `lost` is True and every call raises
    ObjectLost.
    """

    interface = None  # the describe answer, set on the generated subclass

    def __init__(self, connection, object_id, progid):
        self.connection = connection
        self.object_id = object_id
        self.progid = progid
        self.lost = False
        self.released = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()
        return False

    def __repr__(self):
        state = " lost" if self.lost else " released" if self.released else ""
        return f"<{type(self).__name__} #{self.object_id}{state}>"

    def release(self):
        """Lets the manager end the object; nothing happens if it has gone already."""
        if self.lost or self.released:
            return
        self.released = True
        self.connection._forget(self)
        self.connection._request("release", {"object": self.object_id}, "release")

    def invoke(self, member, *args, kind="call"):
        """Calls a member by name (or dispid) and returns its Result, failure or not."""
        if self.lost or self.released:
            why = "was lost with its connection" if self.lost else "was released"
            raise ObjectLost(f"{self!r} {why}; create a new one")
        params = {"object": self.object_id, "member": member, "args": list(args), "kind": kind}
        answer = self.connection._request("invoke", params, member)
        return Result(answer.get("hr", 0), answer.get("hrName", ""), answer.get("value"))

    def _call(self, member, args, kind="call"):
        result = self.invoke(member, *args, kind=kind)
        if result.ok:
            return result.value
        raise self._failure(member, result)

    def _failure(self, member, result):
        code, message = "", ""
        names = self.connection._member_names(self.progid)
        if member not in (_ERROR_CODE_MEMBER, _ERROR_MESSAGE_MEMBER) and _ERROR_CODE_MEMBER in names:
            code = self._quietly(_ERROR_CODE_MEMBER)
            message = self._quietly(_ERROR_MESSAGE_MEMBER)
        return HResultError(member, result.hr, result.hr_name, result.value, code, message)

    def _quietly(self, member):
        # The account of a failure is a courtesy: its own failure must not hide the first.
        try:
            result = self.invoke(member)
        except Exception:  # noqa: BLE001
            return ""
        return (result.value or "") if result.ok else ""


def _identifier(name):
    return f"{name}_" if keyword.iskeyword(name) else name


def _doc(member):
    lines = [member.get("help", "")]
    for p in member["params"]:
        lines.append(f"  {p['name']}: {p['type']}, {p['direction']}")
    lines.append(f"Result kind: {member['result']}. Raises HResultError on a failure status.")
    return "\n".join(lines)


def _method(member):
    name = member["name"]
    ins = [p for p in member["params"] if p["direction"] == "in"]
    signature = inspect.Signature(
        [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
        + [inspect.Parameter(_identifier(p["name"]), inspect.Parameter.POSITIONAL_OR_KEYWORD,
                             annotation=_PY_TYPES.get(p["type"], inspect.Parameter.empty))
           for p in ins])

    def call(self, *args, **kwargs):
        bound = signature.bind(self, *args, **kwargs)
        return self._call(name, list(bound.arguments.values())[1:])

    call.__name__ = call.__qualname__ = name
    call.__signature__ = signature
    call.__doc__ = _doc(member)
    return call


def _property(member):
    name = member["name"]

    def get(self):
        return self._call(name, [], "get")

    def put(self, value):
        self._call(name, [value], "put")

    return property(get, put, doc=member.get("help", ""))


_BUILDERS = {"method": _method, "property": _property}


def object_class(description):
    """A subclass of AutomationObject for one interface, from its describe answer."""
    body = {"interface": description, "__doc__": description.get("help", "")}
    for member in description["members"]:
        build = _BUILDERS.get(member.get("kind"), _method)
        body[_identifier(member["name"])] = build(member)
    name = description["interface"]
    # IKorvel5 objects are "Korvel5", as the class that makes them is named.
    return type(name[1:] if name.startswith("I") else name, (AutomationObject,), body)
