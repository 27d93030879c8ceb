"""Where a manager listens and which token it wants.

The local manager publishes its token and the URLs it listens on (one a line, the first
the one to use) in its runtime folder, $XDG_RUNTIME_DIR/KV5Manager, and holds the file
`lock` there while it runs. They are read again at every (re)connection, and believed only
while they are this user's alone and the lock is held: a manager that ended leaves them
behind, and another account may then listen on its port.

Another host's token is written by hand into the [RemoteHosts] section of this user's
configuration, as HOST=TOKEN or HOST:PORT=TOKEN.
"""

import configparser
import errno
import fcntl
import ipaddress
import os
import socket
import stat
import urllib.parse

DEFAULT_PORT = 17654
LOCAL_NAMES = {"", ".", "localhost"}
_FOLDER = "KV5Manager"


class Untrusted(FileNotFoundError):
    """A runtime folder or file that another account could have made or read."""


def _owner(uid):
    try:
        import pwd
        return f"uid {uid} ({pwd.getpwuid(uid).pw_name})"
    except (ImportError, KeyError):
        return f"uid {uid}"


def check(path, folder):
    """None when the folder (or file) at path is this user's alone; else why it is not.

    Seen without following a link; owned by the effective user; no group or other bits."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return f"{path} is missing"
    except OSError as e:
        return f"{path}: {e.strerror}"
    kind = "folder" if folder else "regular file"
    if stat.S_ISLNK(st.st_mode):
        return f"{path} is a symbolic link, not a {kind}"
    if not (stat.S_ISDIR(st.st_mode) if folder else stat.S_ISREG(st.st_mode)):
        return f"{path} is not a {kind}"
    if st.st_uid != os.geteuid():
        return (f"{path} belongs to {_owner(st.st_uid)}, not to this user "
                f"({_owner(os.geteuid())})")
    if st.st_mode & 0o077:
        return f"{path} is open to other users (mode {st.st_mode & 0o7777:04o})"
    return None


def _fallback_folder():
    cache = os.environ.get("XDG_CACHE_HOME", "")
    if not cache.startswith("/"):
        home = os.environ.get("HOME", "")
        if not home.startswith("/"):
            import pwd
            home = pwd.getpwuid(os.geteuid()).pw_dir
        cache = os.path.join(home, ".cache")
    return os.path.join(cache, _FOLDER, "run-" + socket.gethostname().replace("/", "_"))


def runtime_folder():
    """The manager's own choice: $XDG_RUNTIME_DIR/KV5Manager when XDG_RUNTIME_DIR is
    absolute, else /tmp/KV5Manager-<euid> while that is missing or a real folder of this
    user, else (another account made it first) a folder in this user's cache."""
    base = os.environ.get("XDG_RUNTIME_DIR", "")
    if base.startswith("/"):
        return os.path.join(base, _FOLDER)
    shared = f"/tmp/{_FOLDER}-{os.geteuid()}"
    try:
        st = os.lstat(shared)
    except FileNotFoundError:
        return shared
    if stat.S_ISDIR(st.st_mode) and st.st_uid == os.geteuid():
        return shared
    return _fallback_folder()


def read_private(name):
    """The text of a runtime file, stripped; raises Untrusted (a FileNotFoundError) saying
    why when the folder or file is missing, not this user's alone, or empty."""
    folder = runtime_folder()
    path = os.path.join(folder, name)
    reason = check(folder, True)
    if reason is None:
        try:
            fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NONBLOCK)
        except OSError:
            reason = check(path, False) or f"{path} cannot be read"
        else:
            with os.fdopen(fd, "rb") as f:
                st = os.fstat(f.fileno())
                ours = (stat.S_ISREG(st.st_mode) and st.st_uid == os.geteuid()
                        and not st.st_mode & 0o077)
                text = f.read(4096).decode("utf-8", "replace").strip() if ours else ""
            if text:
                return text
            reason = check(path, False) or f"{path} is empty"
    raise Untrusted(reason)


def manager_runs():
    """None while a manager of this user holds its lock; else why not (the files are
    stale, or there is no trusted lock)."""
    folder = runtime_folder()
    reason = check(folder, True)
    if reason:
        return reason
    path = os.path.join(folder, "lock")
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NONBLOCK)
    except OSError as e:
        return f"{path}: {e.strerror}"
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode) or st.st_uid != os.geteuid() or st.st_mode & 0o077:
            return f"{path} is not a private file of this user"
        try:
            fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
        except OSError as e:
            if e.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
                return None
            return f"cannot test the lock {path}: {e.strerror}"
        fcntl.flock(fd, fcntl.LOCK_UN)
        return f"no manager holds {path}: the files beside it are stale"
    finally:
        os.close(fd)


def settings_file():
    base = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(base, "Zelmar (JSC)", "KV5Manager.conf")


def _split(text):
    """(host, port or None, scheme) of HOST, HOST:PORT, [V6]:PORT, a bare V6 or a URL."""
    if "://" not in text and text.count(":") > 1 and not text.startswith("["):
        return text, None, "ws"  # an IPv6 address without a port
    parsed = urllib.parse.urlsplit(text if "://" in text else f"ws://{text}")
    return parsed.hostname or "", parsed.port, parsed.scheme


def _same_host(a, b):
    try:
        return ipaddress.ip_address(a) == ipaddress.ip_address(b)
    except ValueError:
        return a.lower() == b.lower()


def _url(host, port, scheme="ws"):
    return f"{scheme}://[{host}]:{port}/" if ":" in host else f"{scheme}://{host}:{port}/"


class Endpoint:
    """A host as `kv5ctl --host` takes it, turned into a URL and a token.

    None, "", "." and "localhost" name this user's manager, at the first URL it advertises;
    another loopback address is this user's manager only when the manager advertises it
    (any account may listen on a loopback address). "HOST", "HOST:PORT", "ws://..." and
    "wss://..." name a manager by address, which needs a token given or from [RemoteHosts].
    """

    def __init__(self, host=None, token=None, settings=None):
        self.host = (host or "").strip()
        self.explicit_token = token
        self.settings = settings or settings_file()

    def is_local_name(self):
        return self.host.lower() in LOCAL_NAMES or _split(self.host)[0].lower() == "localhost"

    def advertised(self):
        """The (host, port, url) the running manager listens on, the one to use first."""
        urls = []
        for line in read_private("endpoint").splitlines():
            host, port, scheme = _split(line.strip())
            if host:
                urls.append((host, port or DEFAULT_PORT, line.strip()))
        return urls

    def local_url(self):
        """The URL of this user's manager when the host names it; None otherwise."""
        # A port given: what was written is what is reached (its scheme, and the name a
        # certificate is checked against), the listener found there checked to be ours.
        host, port, _ = _split(self.host)
        if self.is_local_name():
            if port is not None:
                return self._remote_url()
            urls = self.advertised()
            # Never resolved by name, as that would give ::1 too, where anybody may listen.
            return urls[0][2] if urls else _url("127.0.0.1", DEFAULT_PORT)
        try:
            urls = self.advertised()
        except FileNotFoundError:
            return None
        for advertised_host, advertised_port, url in urls:
            if _same_host(advertised_host, host) and port in (None, advertised_port):
                return self._remote_url() if port is not None else url
        return None

    def url(self):
        if self.is_local_name():
            try:
                return self.local_url()
            except FileNotFoundError as e:
                raise FileNotFoundError(f"no KV5ManagerPlus runs for this user: {e}") from None
        return self.local_url() or self._remote_url()

    def local_token(self):
        """The token this user's running manager publishes, or FileNotFoundError why not."""
        reason = manager_runs()
        if reason:
            raise FileNotFoundError(f"no KV5ManagerPlus runs for this user: {reason}")
        return read_private("token")

    def uses_local_token(self):
        return not self.explicit_token and (self.is_local_name() or self.local_url() is not None)

    def token(self):
        if self.explicit_token:
            return self.explicit_token
        if self.uses_local_token():
            return self.local_token()
        token = self._remote_token()
        if not token:
            raise FileNotFoundError(
                f"no token for {self.host}: give one, or add {self.host}=TOKEN to "
                f"[RemoteHosts] in {self.settings}")
        return token

    def _remote_url(self):
        if "://" in self.host:
            return self.host
        host, port, _ = _split(self.host)
        return _url(host, port or DEFAULT_PORT)

    def _remote_token(self):
        # The manager's settings are QSettings' INI: keys with ':' are percent-encoded.
        parser = configparser.ConfigParser(interpolation=None, strict=False)
        parser.optionxform = str
        try:
            parser.read(self.settings, encoding="utf-8")
        except configparser.Error:
            return None
        if not parser.has_section("RemoteHosts"):
            return None
        host, port, _ = _split(self.host)
        port = port or DEFAULT_PORT
        wanted = [f"{host}:{port}".lower(), host.lower()]
        tokens = {urllib.parse.unquote(k).lower(): v.strip().strip('"')
                  for k, v in parser.items("RemoteHosts")}
        for key in wanted:
            if tokens.get(key):
                return tokens[key]
        return None
