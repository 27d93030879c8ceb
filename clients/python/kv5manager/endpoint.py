"""Where a manager listens and which token it wants.

The local manager writes both into $XDG_RUNTIME_DIR/KV5Manager/ (token, endpoint) and
renews the token at every start, so they are read again at every (re)connection. Another
host's token is written by hand into the [RemoteHosts] section of this user's
configuration, as HOST=TOKEN or HOST:PORT=TOKEN.
"""

import configparser
import os
import urllib.parse

DEFAULT_PORT = 17654
LOOPBACK_NAMES = {"", ".", "localhost", "127.0.0.1", "::1", "[::1]"}


def runtime_folder():
    base = os.environ.get("XDG_RUNTIME_DIR")
    if base:
        return os.path.join(base, "KV5Manager")
    return f"/tmp/KV5Manager-{os.getuid()}"


def settings_file():
    base = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(base, "Zelmar (JSC)", "KV5Manager.conf")


def _read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return None


class Endpoint:
    """A host as `kv5ctl --host` takes it, turned into a URL and a token.

    None, "", "." and "localhost" name this user's manager, found through its endpoint
    file; "HOST", "HOST:PORT", "ws://..." and "wss://..." name a manager by address.
    """

    def __init__(self, host=None, token=None, settings=None):
        self.host = (host or "").strip()
        self.explicit_token = token
        self.settings = settings or settings_file()

    def is_local(self):
        return self.host.lower() in LOOPBACK_NAMES

    def url(self):
        if self.is_local():
            url = _read(os.path.join(runtime_folder(), "endpoint"))
            if not url:
                raise FileNotFoundError(
                    f"no KV5ManagerPlus runs for this user: {runtime_folder()}/endpoint is missing")
            return url
        if "://" in self.host:
            return self.host
        host, port = self._split()
        return f"ws://[{host}]:{port}/" if ":" in host else f"ws://{host}:{port}/"

    def token(self):
        if self.explicit_token:
            return self.explicit_token
        if self.is_local() or self._split()[0].lower() in LOOPBACK_NAMES:
            token = _read(os.path.join(runtime_folder(), "token"))
            if not token:
                raise FileNotFoundError(f"no token in {runtime_folder()}/token")
            return token
        token = self._remote_token()
        if not token:
            raise FileNotFoundError(
                f"no token for {self.host}: give one, or add {self.host}=TOKEN to "
                f"[RemoteHosts] in {self.settings}")
        return token

    def _split(self):
        """(host, port) of HOST, HOST:PORT, [V6]:PORT or a ws:// URL."""
        parsed = urllib.parse.urlsplit(self.host if "://" in self.host else f"ws://{self.host}")
        return parsed.hostname or "", parsed.port or DEFAULT_PORT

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
        host, port = self._split()
        wanted = [f"{host}:{port}".lower(), host.lower()]
        tokens = {urllib.parse.unquote(k).lower(): v.strip().strip('"')
                  for k, v in parser.items("RemoteHosts")}
        for key in wanted:
            if tokens.get(key):
                return tokens[key]
        return None
