# Must not type-check: a text where FiscalLine takes a quantity, and a line's sum taken for
# a text. check_types.py expects mypy to name both, which it can only from objects.pyi.
import kv5manager

with kv5manager.Connection() as manager, manager.create() as till:
    till.FiscalLine("Молоко", "три", 1050, 0, 1, 0, 0)
    name: str = till.FiscalLine("Хліб", 1, 2200, 0, 1, 0, 0)
