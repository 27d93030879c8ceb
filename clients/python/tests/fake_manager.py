"""A stand-in for KV5ManagerPlus on a loopback WebSocket, for what the real one will not do
on demand: report an old version, refuse a handshake, or never answer a call.

`answer(request)` gives each request's answer as a dict ("result" or "error"), or None to
leave the request unanswered for ever. Every request it got is kept in `requests`.
"""

import base64
import hashlib
import json
import socket
import struct
import threading

_GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

# Enough of IKorvel5 for a client to build its class and make a call.
PORT_NUMBER = {"name": "GetPortNumber", "kind": "method", "result": "field", "help": "",
               "params": [{"name": "PortNumber", "type": "long", "direction": "out"}]}
OPEN_CHECK = {"name": "OpenCheck", "kind": "method", "result": "flag", "help": "",
              "params": [{"name": "DepartmentName", "type": "text", "direction": "in"}]}


def description(version="1.1.0"):
    answer = {"interface": "IKorvel5", "help": "", "members": [PORT_NUMBER, OPEN_CHECK],
              "hresults": {"S_OK": 0, "E_FAIL": 2147500037}}
    if version is not None:
        answer["version"] = version
    return answer


def answers(version="1.1.0", invoke=None):
    """An answer function: describe with the version given (None: without one), create
    object 1, and invoke as `invoke(request)` says (None: never answered)."""

    def answer(request):
        method = request["method"]
        if method == "describe":
            return {"result": description(version)}
        if method == "create":
            return {"result": {"object": 1}}
        if method == "invoke":
            return invoke(request) if invoke else None
        return {"result": {}}

    return answer


class FakeManager:
    def __init__(self, answer, handshake_status=101):
        self.answer = answer
        self.handshake_status = handshake_status
        self.requests = []
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(8)
        self.url = f"ws://127.0.0.1:{self._listener.getsockname()[1]}/"
        self._threads = []
        self._closing = False
        self._acceptor = threading.Thread(target=self._accept)
        self._acceptor.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self._closing = True
        self._listener.shutdown(socket.SHUT_RDWR)
        self._listener.close()
        self._acceptor.join(10)
        for thread in self._threads:
            thread.join(10)

    def _accept(self):
        while not self._closing:
            try:
                peer, _ = self._listener.accept()
            except OSError:
                return
            thread = threading.Thread(target=self._serve, args=(peer,))
            self._threads.append(thread)
            thread.start()

    def _serve(self, peer):
        peer.settimeout(10)
        with peer:
            try:
                if not self._handshake(peer):
                    return
                while not self._closing:
                    text = _read_frame(peer)
                    if text is None:
                        return
                    request = json.loads(text)
                    self.requests.append(request)
                    answer = self.answer(request)
                    if answer is not None:
                        answer = {"jsonrpc": "2.0", "id": request.get("id"), **answer}
                        _write_frame(peer, json.dumps(answer).encode())
            except (OSError, ValueError):
                return

    def _handshake(self, peer):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = peer.recv(4096)
            if not chunk:
                return False
            head += chunk
        if self.handshake_status != 101:
            peer.sendall(f"HTTP/1.1 {self.handshake_status} Refused\r\n"
                         "Content-Length: 0\r\nConnection: close\r\n\r\n".encode())
            return False
        key = next(line.split(b":", 1)[1].strip() for line in head.split(b"\r\n")
                   if line.lower().startswith(b"sec-websocket-key:"))
        accept = base64.b64encode(hashlib.sha1(key + _GUID).digest()).decode()
        peer.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                      f"Connection: Upgrade\r\nSec-WebSocket-Accept: {accept}\r\n\r\n").encode())
        return True


def _exactly(peer, size):
    data = b""
    while len(data) < size:
        chunk = peer.recv(size - len(data))
        if not chunk:
            raise OSError("peer closed")
        data += chunk
    return data


def _read_frame(peer):
    """The text of the next frame; None for a close frame."""
    first, second = _exactly(peer, 2)
    size = second & 0x7F
    if size == 126:
        size = struct.unpack("!H", _exactly(peer, 2))[0]
    elif size == 127:
        size = struct.unpack("!Q", _exactly(peer, 8))[0]
    mask = _exactly(peer, 4) if second & 0x80 else b"\0\0\0\0"
    payload = bytes(b ^ mask[i % 4] for i, b in enumerate(_exactly(peer, size)))
    if first & 0x0F == 0x8:
        return None
    return payload.decode()


def _write_frame(peer, payload):
    size = len(payload)
    if size < 126:
        head = struct.pack("!BB", 0x81, size)
    elif size < 65536:
        head = struct.pack("!BBH", 0x81, 126, size)
    else:
        head = struct.pack("!BBQ", 0x81, 127, size)
    peer.sendall(head + payload)
