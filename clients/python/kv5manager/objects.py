"""Automation objects, with one Python method per member of their interface.

The classes are built from the manager's own `describe` answer when a connection first
needs them, so a client never carries a copy of the member table that could drift from
the manager it talks to.
"""

import contextlib
import inspect
import keyword

from .errors import ArgumentRejected, MemberRefused, ObjectLost, Reason

_PY_TYPES = {"long": int, "double": float, "text": str}
# What each transport type takes from Python: a date may be given as a whole number of days.
_ACCEPTED = {"long": (int,), "double": (int, float), "text": (str,)}


def failed(hr):
    """A status code with its severity bit set is a failure; all others are success."""
    return bool(hr & 0x80000000)


class Result:
    """One answer to invoke: the status, its name, the out value (None if none) and the
    reason the manager gave with it (None when the call succeeded)."""

    __slots__ = ("hr", "hr_name", "value", "reason")

    def __init__(self, hr, hr_name, value=None, reason=None):
        self.hr = hr
        self.hr_name = hr_name
        self.value = value
        self.reason = reason

    @property
    def ok(self):
        return not failed(self.hr)

    def __repr__(self):
        return f"Result({self.hr_name}, value={self.value!r})"


class AutomationObject:
    """An object the manager made for this connection (`Connection.create`).

    Used as a context manager it is released on leaving the block; `release()` does the
    same at any time. Once its connection is lost, `lost` is True and every call raises
    ObjectLost. `last_reason` is the reason the manager gave with the last call's answer:
    set when a member answered S_OK with its failure value (0, -1 or an empty text from a
    refusal), None after a call that carried none.
    """

    interface = None  # the describe answer, set on the generated subclass

    def __init__(self, connection, object_id, progid):
        self.connection = connection
        self.object_id = object_id
        self.progid = progid
        self.lost = False
        self.released = False
        self.last_reason = None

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
        # A call that raises leaves no reason behind: an older one would mislead.
        self.last_reason = None
        answer = self.connection._request("invoke", params, member)
        result = Result(answer.get("hr", 0), answer.get("hrName", ""), answer.get("value"),
                        Reason.from_answer(answer))
        self.last_reason = result.reason
        return result

    def _call(self, member, args, kind="call"):
        result = self.invoke(member, *args, kind=kind)
        if result.ok:
            return result.value
        raise MemberRefused(member, result.hr, result.hr_name, result.value, result.reason)

    @contextlib.contextmanager
    def locked(self, timeout_ms=5000):
        """Holds the port's lock for the block: LockPrinter(timeout_ms) on entering,
        UnlockPrinter on leaving, however the block ends.

        Raises MemberRefused (reason LOCKTIMEOUT, LOCKED, ...) when the lock is not had, and
        the block does not run. An UnlockPrinter that fails while an error is already on its
        way is not raised over it.
        """
        self._call("LockPrinter", [timeout_ms])
        try:
            yield self
        except BaseException:
            with contextlib.suppress(Exception):
                self._call("UnlockPrinter", [])
            raise
        self._call("UnlockPrinter", [])


def _identifier(name):
    return f"{name}_" if keyword.iskeyword(name) else name


def _doc(member):
    lines = [member.get("help", "")]
    for p in member["params"]:
        lines.append(f"  {p['name']}: {p['type']}, {p['direction']}")
    lines.append(f"Result kind: {member['result']}. Raises MemberRefused on a failure status.")
    return "\n".join(lines)


def _check(member, params, values):
    """ArgumentRejected, before anything is sent, for a value the parameter cannot take."""
    for param, value in zip(params, values):
        accepted = _ACCEPTED.get(param["type"])
        # bool is an int to Python, but True for a price is a mistake.
        if accepted and (isinstance(value, bool) or not isinstance(value, accepted)):
            raise ArgumentRejected(
                message=f"{param['name']} takes {param['type']}, not {type(value).__name__} "
                        f"({value!r})", member=member)


def _method(member):
    name = member["name"]
    ins = [p for p in member["params"] if p["direction"] == "in"]
    signature = inspect.Signature(
        [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
        + [inspect.Parameter(_identifier(p["name"]), inspect.Parameter.POSITIONAL_OR_KEYWORD,
                             annotation=_PY_TYPES.get(p["type"], inspect.Parameter.empty))
           for p in ins])

    def call(self, *args, **kwargs):
        try:
            bound = signature.bind(self, *args, **kwargs)
        except TypeError as e:
            raise ArgumentRejected(message=str(e), member=name) from None
        values = list(bound.arguments.values())[1:]
        _check(name, ins, values)
        return self._call(name, values)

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
