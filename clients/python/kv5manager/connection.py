"""One WebSocket connection to a KV5ManagerPlus, synchronous.

The manager answers a connection's requests one at a time, in order, so a request is
sent and its answer awaited under one lock. A till keeps one connection of its own: a
lock taken with LockPrinter belongs to the object, and another thread's calls on the
same connection would wait behind its longest call.
"""

import itertools
import json
import os
import socket
import ssl
import threading
import time
import urllib.parse
import weakref
from typing import TYPE_CHECKING, Any, Dict, List, Literal, Optional, overload

import websocket  # type: ignore[import]  # Debian's python3-websocket has no type hints

from . import sockets
from .endpoint import DEFAULT_PORT, Endpoint
from .errors import (CallTimeout, ConnectError, ConnectionInUse, ConnectionLost, Kv5Error,
                     ManagerTooOld, NotAuthorised, RpcError)
from .objects import AutomationObject, object_class
from .version import MANAGER_MINIMUM, parse_version

if TYPE_CHECKING:
    # Only the type stub (objects.pyi) has them: the classes are made from describe.
    from .objects import KV5Manager, Korvel5

KORVEL5 = "KV5Manager.Korvel5"
# What the handshake answers when the token or the origin is refused.
_REFUSED_STATUSES = (401, 403)

# What the socket layer raises when the peer has gone.
_GONE = (websocket.WebSocketConnectionClosedException, ConnectionError, BrokenPipeError,
         socket.error)


class Connection:
    """A connection to this user's manager or to one on another host.

    host: None or "localhost" for this user's manager (its address and token are read
    from $XDG_RUNTIME_DIR/KV5Manager/), else "HOST", "HOST:PORT" or a ws:// or wss://
    URL. token: the manager's token; for another host, by default the one in this user's
    [RemoteHosts]. connect_timeout bounds the connection (and `reconnect`'s wait for a
    manager to come back); call_timeout bounds each answer (the manager itself caps
    LockPrinter at 10 minutes). ca_file: extra CA certificates for wss://.
    """

    def __init__(self, host: Optional[str] = None, token: Optional[str] = None, *,
                 connect_timeout: float = 5.0, call_timeout: float = 660.0,
                 ca_file: Optional[str] = None, settings: Optional[str] = None) -> None:
        self.endpoint = Endpoint(host, token, settings)
        self.connect_timeout = connect_timeout
        self.call_timeout = call_timeout
        self.ca_file = ca_file
        self.url: Optional[str] = None
        self._ws: Any = None
        self._lock = threading.RLock()
        # The thread whose LockPrinter is under way, and since when (time.monotonic()).
        self._lock_waiter: Optional[int] = None
        self._lock_wait_since = 0.0
        self._ids = itertools.count(1)
        self._classes: Dict[str, type] = {}
        self._descriptions: Dict[str, Dict[str, Any]] = {}
        self._objects: "weakref.WeakValueDictionary[int, AutomationObject]" = \
            weakref.WeakValueDictionary()
        self._lost: List[AutomationObject] = []
        self._open()
        try:
            # Every Korvel5 method is known before the first call, as the manager describes it.
            self._check_version(self.describe(KORVEL5))
        except Kv5Error:
            self.close()
            raise

    # --- the public surface

    def __enter__(self) -> "Connection":
        return self

    def __exit__(self, *exc: object) -> Literal[False]:
        self.close()
        return False

    @overload
    def create(self) -> "Korvel5": ...

    @overload
    def create(self, progid: Literal["KV5Manager.Korvel5", "KV5Manager.Korvel5.1"]) -> "Korvel5":
        ...

    @overload
    def create(self, progid: Literal["KV5Manager.Application"]) -> "KV5Manager": ...

    @overload
    def create(self, progid: str) -> AutomationObject: ...

    def create(self, progid: str = KORVEL5) -> AutomationObject:
        """A new object of the class behind progid; release it, or use it in `with`."""
        cls = self._class(progid)
        answer = self._request("create", {"progid": progid}, "create")
        obj = cls(self, answer["object"], progid)
        self._objects[obj.object_id] = obj
        return obj

    def describe(self, progid: str = KORVEL5) -> Dict[str, Any]:
        """The manager's description of an interface: members, parameters, result kinds."""
        if progid not in self._descriptions:
            self._descriptions[progid] = self._request("describe", {"progid": progid}, "describe")
        return self._descriptions[progid]

    @property
    def hresults(self) -> Dict[str, int]:
        """The status codes the manager names, {"S_OK": 0, "E_FAIL": 2147500037, ...}."""
        return dict(self.describe(KORVEL5).get("hresults", {}))

    @property
    def connected(self) -> bool:
        return self._ws is not None

    @property
    def manager_version(self) -> Optional[str]:
        """The version the manager reported in its describe answer."""
        return self.describe(KORVEL5).get("version")

    def request(self, method: str, params: Optional[Dict[str, Any]] = None) -> Any:
        """A raw JSON-RPC request; its result, or RpcError."""
        return self._request(method, params or {}, method)

    def reconnect(self) -> List[AutomationObject]:
        """Connects again, to the manager that now answers at this host.

        Returns the objects the old connection took with it (their `lost` is True; make
        new ones). Waits up to connect_timeout for a manager that is starting.
        """
        with self._lock:
            self._drop()
            deadline = time.monotonic() + self.connect_timeout
            while True:
                try:
                    self._open()
                    self._descriptions.clear()
                    self._classes.clear()
                    self._check_version(self.describe(KORVEL5))
                    break
                except (ConnectError, ConnectionLost, RpcError) as e:
                    # A manager that is starting may not listen yet, or may still show the
                    # token of the one before it.
                    # A manager too old will not become newer by waiting.
                    refused = (isinstance(e, RpcError) and not isinstance(e, NotAuthorised)) \
                        or isinstance(e, ManagerTooOld)
                    self._drop()
                    if refused or time.monotonic() >= deadline:
                        raise
                    time.sleep(0.1)
            lost, self._lost = self._lost, []
            return lost

    def close(self) -> None:
        """Closes the connection; the manager releases every object it made."""
        with self._lock:
            ws, self._ws = self._ws, None
            for obj in list(self._objects.values()):
                obj.released = True
            self._objects.clear()
            if ws is not None:
                try:
                    ws.close(timeout=1)
                except Exception:  # noqa: BLE001 - it is going either way
                    pass

    # --- for the objects

    def _forget(self, obj):
        self._objects.pop(obj.object_id, None)

    def _member_names(self, progid):
        return {m["name"] for m in self.describe(progid)["members"]}

    def _class(self, progid):
        if progid not in self._classes:
            self._classes[progid] = object_class(self.describe(progid))
        return self._classes[progid]

    # A LockPrinter under way this long is waiting for the lock, not just taking it.
    LOCK_WAIT_GRACE = 0.5
    # How often a call held up behind another thread's looks whether that one is waiting.
    _BUSY_POLL = 0.1

    def _take(self, what):
        """The connection's lock; ConnectionInUse, with nothing sent, when another thread's
        LockPrinter waits on it."""
        me = threading.get_ident()
        while not self._lock.acquire(timeout=self._BUSY_POLL):
            waiter = self._lock_waiter
            if waiter not in (None, me) and \
                    time.monotonic() - self._lock_wait_since >= self.LOCK_WAIT_GRACE:
                raise ConnectionInUse(
                    f"{what}: another thread's LockPrinter is waiting on this connection, and "
                    "this call would wait behind it; give each till its own Connection")

    def _request(self, method, params, what):
        self._take(what)
        waits = method == "invoke" and params.get("member") == "LockPrinter"
        try:
            if waits:
                self._lock_waiter, self._lock_wait_since = threading.get_ident(), time.monotonic()
            return self._exchange(method, params, what)
        finally:
            if waits:
                self._lock_waiter = None
            self._lock.release()

    def _exchange(self, method, params, what):
        if self._ws is None:
            raise ConnectionLost(
                f"not connected to the manager at {self.url}; call reconnect()", self._lost)
        request_id = next(self._ids)
        message = json.dumps({"jsonrpc": "2.0", "id": request_id, "method": method,
                              "params": params}, ensure_ascii=False)
        try:
            self._ws.send(message)
            answer = self._answer_to(request_id)
        except _GONE as e:
            raise self._went_away(what, e) from None
        except websocket.WebSocketTimeoutException:
            raise self._timed_out(what) from None
        if "error" in answer:
            error = answer["error"]
            raise RpcError.of(error.get("code"), error.get("message", ""), what)
        return answer.get("result", {})

    def _timed_out(self, what):
        # The answer may still come; on this socket it would pass for the next call's.
        self._drop()
        lost = ", ".join(repr(o) for o in self._lost) or "none"
        return CallTimeout(
            f"{what}: no answer from {self.url} within {self.call_timeout} s; the connection "
            f"is closed (objects lost: {lost}), reconnect() to go on", self._lost)

    def _check_version(self, description):
        reported = description.get("version")
        version = parse_version(reported) if isinstance(reported, str) else None
        if version is None or version < parse_version(MANAGER_MINIMUM):
            said = f"it reports {reported}" if isinstance(reported, str) else "it reports none"
            raise ManagerTooOld(
                f"KV5ManagerPlus at {self.url} is older than {MANAGER_MINIMUM}, which this "
                f"client needs ({said})")

    # --- the socket

    def _open(self):
        try:
            self.url = self.endpoint.url()
            local = self.endpoint.uses_local_token()
            token = self.endpoint.token()
        except FileNotFoundError as e:
            raise ConnectError(str(e)) from None
        sslopt = {"ca_certs": self.ca_file} if self.ca_file else None
        try:
            # The local token goes only to a listener of this user's, proven before the
            # upgrade request is sent on the socket.
            own = self._own_listener() if local else None
            # Without an Origin the manager asks for the token only; a browser page's
            # origin would have to be allowed in its settings.
            ws = websocket.create_connection(
                self.url, timeout=self.connect_timeout, suppress_origin=True,
                header=[f"Authorization: Bearer {token}"], sslopt=sslopt, socket=own)
        except websocket.WebSocketBadStatusException as e:
            if e.status_code in _REFUSED_STATUSES:
                raise NotAuthorised(RpcError.NOT_AUTHORISED,
                                    f"the manager at {self.url} refused the token ({e})") from None
            raise ConnectError(f"cannot connect to the manager at {self.url}: {e}") from None
        except (OSError, ssl.SSLError, websocket.WebSocketException) as e:
            raise ConnectError(f"cannot connect to the manager at {self.url}: {e}") from None
        ws.settimeout(self.call_timeout)
        self._ws = ws

    def _own_listener(self):
        """A socket connected to self.url whose listener, by the kernel's socket table, is
        this user's; ConnectError, with nothing sent, when it is another account's."""
        parsed = urllib.parse.urlsplit(self.url)
        host, port = parsed.hostname, parsed.port or DEFAULT_PORT
        if not sockets.has_tables():
            raise ConnectError(
                f"cannot tell whose program listens on {host}:{port} (no /proc/net/tcp): "
                "the local token is not shown to it")
        sock = socket.create_connection((host, port), timeout=self.connect_timeout)
        try:
            address, peer_port = sock.getpeername()[:2]
            owner = sockets.listener_owner(address, peer_port)
            if owner != os.geteuid():
                where = f"[{address}]:{peer_port}" if ":" in address else f"{address}:{peer_port}"
                raise ConnectError(
                    f"the program listening on {where} belongs to uid {owner}, "
                    "not to this user's KV5 manager")
            if parsed.scheme == "wss":
                context = ssl.create_default_context(cafile=self.ca_file)
                sock = context.wrap_socket(sock, server_hostname=host)
            return sock
        except BaseException:
            sock.close()
            raise

    def _answer_to(self, request_id):
        while True:
            text = self._ws.recv()
            if not text:
                # A close frame: the manager is ending or refused the token.
                raise websocket.WebSocketConnectionClosedException("closed by the manager")
            answer = json.loads(text)
            if answer.get("id") == request_id:
                return answer
            if answer.get("id") is None and "error" in answer:
                # Said to the connection, not to a request: a refused token.
                error = answer["error"]
                raise RpcError.of(error.get("code"), error.get("message", ""))

    def _went_away(self, what, cause):
        self._drop()
        lost = ", ".join(repr(o) for o in self._lost) or "none"
        return ConnectionLost(
            f"the manager at {self.url} went away during {what} ({cause}); "
            f"objects lost: {lost}", self._lost)

    def _drop(self):
        """Forgets the socket; every live object becomes lost."""
        ws, self._ws = self._ws, None
        if ws is not None:
            try:
                ws.shutdown()
            except Exception:  # noqa: BLE001 - already gone
                pass
        for obj in list(self._objects.values()):
            obj.lost = True
            self._lost.append(obj)
        self._objects.clear()
