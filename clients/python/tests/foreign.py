"""Another local account's program, and the files of a manager, for the trust tests.

ForeignListener is a forked child that becomes nobody (uid 65534) and listens on a
loopback address, keeping everything any connection sends it, so that a test can say
what a client told a stranger. It needs root to change its uid.
"""

import fcntl
import os
import signal
import socket
import struct

NOBODY = 65534
_END = b"\n--foreign-listener-end--\n"


class ForeignListener:
    def __init__(self, address, port=0, uid=NOBODY):
        self.address = address
        family = socket.AF_INET6 if ":" in address else socket.AF_INET
        status_r, status_w = os.pipe()
        data_r, self._data_w = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:  # the other account
            try:
                os.close(status_r)
                os.close(data_r)
                os.setresgid(uid, uid, uid)
                os.setresuid(uid, uid, uid)
                listener = socket.socket(family, socket.SOCK_STREAM)
                listener.bind((address, port))
                listener.listen(16)
                os.write(status_w, struct.pack("=iH", 0, listener.getsockname()[1]))
                while True:
                    connection, _ = listener.accept()
                    with connection:
                        while True:
                            chunk = connection.recv(4096)
                            if not chunk:
                                break
                            os.write(self._data_w, chunk)
            except OSError as e:
                os.write(status_w, struct.pack("=iH", e.errno or 1, 0))
            finally:
                os._exit(1)
        os.close(status_w)
        os.close(self._data_w)
        self._data = data_r
        fcntl.fcntl(self._data, fcntl.F_SETFL, os.O_NONBLOCK)
        err, self.port = struct.unpack("=iH", os.read(status_r, 6))
        os.close(status_r)
        if err:
            self.close()
            raise OSError(err, f"cannot listen on {address} as uid {uid}")
        self._received = b""

    def received(self, bound=10.0):
        """All that connections which have ended sent it: it connects itself with an end
        marker, which the child reads only after every connection before it."""
        family = socket.AF_INET6 if ":" in self.address else socket.AF_INET
        with socket.socket(family) as s:
            s.connect((self.address, self.port))
            s.sendall(_END)
        import select
        import time
        deadline = time.monotonic() + bound
        while _END not in self._received and time.monotonic() < deadline:
            select.select([self._data], [], [], max(0.0, deadline - time.monotonic()))
            try:
                chunk = os.read(self._data, 4096)
            except BlockingIOError:
                continue
            if not chunk:
                break
            self._received += chunk
        assert _END in self._received, "the foreign listener did not answer"
        self._received = self._received.replace(_END, b"", 1)
        return self._received

    def close(self):
        if self.pid > 0:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            self.pid = -1
            os.close(self._data)


class ManagerFiles:
    """The runtime folder of a manager: token, endpoint (one URL a line), and its lock,
    held until release() as a running manager holds it."""

    def __init__(self, folder, token, urls):
        self.folder = folder
        os.makedirs(folder, mode=0o700, exist_ok=True)
        os.chmod(folder, 0o700)
        for name, text in (("token", token + "\n"), ("endpoint", "".join(u + "\n" for u in urls))):
            path = os.path.join(folder, name)
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            os.write(fd, text.encode())
            os.close(fd)
        self._lock = os.open(os.path.join(folder, "lock"), os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)

    def release(self):
        if self._lock is not None:
            os.close(self._lock)
            self._lock = None
