// A sale as a TypeScript program writes it: must compile against kv5manager.d.ts.
import {
  connect,
  ConnectionLostError,
  MemberRefusedError,
  type Application,
  type Korvel5,
  type Reason,
} from "../../../../clients/js/kv5manager.js";
import { localManager, LocalManagerError } from "../../../../clients/js/local-manager.js";

const other = await connect({ token: async () => "token read at every connection" });
other.close();
let manager;
try {
  manager = await connect(localManager());
} catch (error) {
  if (error instanceof LocalManagerError) {
    throw new Error(`no manager: ${error.message}`);
  }
  throw error;
}
manager.addEventListener("reconnect", ({ lost }) => console.log(lost.length));
const till: Korvel5 = await manager.create();
await till.Init(3, "Іванова", "0000000000", 0, "TypeScript till");
const result = await till.withLock(async (t) => {
  await t.OpenCheck("Відділ 1");
  const line: number = await t.FiscalLine("Сир", 350, 24000, 1, 1, 0, 0);
  const due: number = await t.CloseCheckEx(0, 10000, 0, 0);
  return line + due;
}, { timeoutMs: 5000 });
const check: string = await till.GetCheckResult();
const why: Reason | null = till.lastReason;
const legacy: Application = await manager.create("KV5Manager.Application");
const total: number = await legacy.get_CheckSumm();
try {
  await till.XReport();
} catch (error) {
  if (error instanceof MemberRefusedError) {
    console.log(error.reason?.code, error.hrName);
  } else if (error instanceof ConnectionLostError) {
    console.log(error.closeCode);
  }
}
console.log(result, check, why, total);
