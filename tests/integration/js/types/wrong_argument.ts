// Must not compile: a quantity given as text.
import { connect } from "../../../../clients/js/kv5manager.js";

const till = await (await connect()).create();
await till.FiscalLine("Молоко", "три", 1050, 0, 1, 0, 0);
