import kv5manager

with kv5manager.Connection() as manager, manager.create() as till:
    till.Init(3, "Іванова", "0000000000", 0, "Моя каса")
    till.OpenCheck("Відділ 1")
    till.FiscalLine("Молоко", 3, 1050, 0, 1, 0, 0)
    till.FiscalLine("Хліб", 1, 2200, 0, 1, 0, 0)
    print("До сплати:", till.CloseCheck(), "Чек:", till.GetCheckResult())
    till.Done()
