"""Drive Korvel fiscal cash registers through KV5ManagerPlus.

    import kv5manager
    with kv5manager.Connection() as manager, manager.create() as till:
        till.Init(3, "Іванова", "0000000000", 0, "Моя каса")
        with till.locked(timeout_ms=5000):
            till.OpenCheck("Відділ 1")
            ...

Each member of the manager's interface is a method of the object; it returns the
member's out value (None if it has none) and raises MemberRefused for a failure status,
with the manager's reason for it.
"""

from .connection import KORVEL5, Connection
from .errors import (ArgumentRejected, CallTimeout, ConnectError, ConnectionInUse, ConnectionLost,
                     HResultError,
                     Kv5Error, ManagerTooOld, MemberRefused, NotAuthorised, ObjectLost, Reason,
                     RpcError)
from .objects import AutomationObject, Result
from .version import MANAGER_MINIMUM, __version__

__all__ = ["KORVEL5", "MANAGER_MINIMUM", "ArgumentRejected", "AutomationObject", "CallTimeout",
           "ConnectError", "Connection", "ConnectionInUse", "ConnectionLost", "HResultError", "Kv5Error",
           "ManagerTooOld", "MemberRefused", "NotAuthorised", "ObjectLost", "Reason", "Result",
           "RpcError", "__version__"]
