"""Drive Korvel fiscal cash registers through KV5ManagerPlus.

    import kv5manager
    with kv5manager.Connection() as manager, manager.create() as till:
        till.Init(3, "Іванова", "0000000000", 0, "Моя каса")

Each member of the manager's interface is a method of the object; it returns the
member's out value (None if it has none) and raises HResultError for a failure status.
"""

from .connection import KORVEL5, Connection
from .errors import ConnectError, ConnectionLost, HResultError, Kv5Error, ObjectLost, RpcError
from .objects import AutomationObject, Result

__all__ = ["KORVEL5", "AutomationObject", "ConnectError", "Connection", "ConnectionLost",
           "HResultError", "Kv5Error", "ObjectLost", "Result", "RpcError"]
__version__ = "1.0.0"
