"""Who owns a loopback listener, by the kernel's TCP tables (Linux).

Any account may listen on a loopback port that this user's manager does not hold: on
[::1] beside the manager's 127.0.0.1, or on its port after it ended. Before the local
token is shown, the listener the socket reached must be this user's. A process of this
user could read the token file anyway, so showing it the token gives nothing away.
"""

import ipaddress
import os
import struct

LISTEN = 0x0A
_TABLES = (("tcp", 4), ("tcp6", 16))


def _address(hex_text, size):
    """The kernel writes each 32-bit word in this machine's byte order."""
    words = [int(hex_text[i:i + 8], 16) for i in range(0, len(hex_text), 8)]
    raw = b"".join(struct.pack("=I", w) for w in words)
    address = ipaddress.ip_address(raw[:size])
    if address.version == 6 and address.ipv4_mapped is not None:
        return address.ipv4_mapped
    return address


def _rows(folder):
    for name, size in _TABLES:
        try:
            with open(os.path.join(folder, name), encoding="ascii") as table:
                lines = table.read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            try:
                local, port = fields[1].split(":")
                yield (_address(local, size), int(port, 16), int(fields[3], 16),
                       int(fields[7]))
            except (IndexError, ValueError):
                continue


def has_tables(folder="/proc/net"):
    return any(os.path.exists(os.path.join(folder, name)) for name, _ in _TABLES)


def _as_address(text):
    address = ipaddress.ip_address(text.strip("[]").split("%")[0])
    if address.version == 6 and address.ipv4_mapped is not None:
        return address.ipv4_mapped
    return address


def listener_owner(address, port, folder="/proc/net"):
    """The uid of the listening socket a connection to address:port reaches: one bound to
    exactly that address, else a wildcard (0.0.0.0 takes IPv4, :: both). None when none."""
    target = _as_address(address)
    wildcards = {ipaddress.ip_address("::")}
    if target.version == 4:
        wildcards.add(ipaddress.ip_address("0.0.0.0"))
    wildcard = None
    for local, local_port, state, uid in _rows(folder):
        if state != LISTEN or local_port != port:
            continue
        if local == target:
            return uid
        if wildcard is None and local in wildcards:
            wildcard = uid
    return wildcard
