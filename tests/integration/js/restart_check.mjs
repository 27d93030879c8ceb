// Driven by local_manager_restart_test.py: connects to this user's manager as a Node till
// does, logs in, says "ready", and waits for the manager to be restarted; the reconnection
// must show the restarted manager's new token (an old one is refused for good), after
// which the till logs in again.
import { connect } from "../../../clients/js/kv5manager.js";
import { localManager } from "../../../clients/js/local-manager.js";

const BOUND_MS = 20000;
const PORT = 3;

function next(target, type) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${type} within ${BOUND_MS} ms`)), BOUND_MS);
    target.addEventListener(type, (event) => {
      clearTimeout(timer);
      resolve(event);
    }, { once: true });
  });
}

const found = localManager();
const firstToken = found.token();
const manager = await connect({ ...found, reconnectDelaysMs: [100] });
let ending = false;
manager.addEventListener("close", ({ reason }) => {
  if (!ending) {
    console.log(`gave up: ${reason}`);
    process.exit(1);
  }
});
let till = await manager.create();
await till.Init(PORT, "Іванова", "0000000000", 0, "restart_check.mjs");
const reconnected = next(manager, "reconnect");
console.log("ready");

const { lost } = await reconnected;
console.log(`reconnected: ${lost.includes(till) ? "the till was lost" : "the till was kept"}, ` +
  `the token is ${found.token() === firstToken ? "the same" : "new"}`);
till = await manager.create();
await till.Init(PORT, "Іванова", "0000000000", 0, "restart_check.mjs");
console.log(`logged in again on COM${await till.GetPortNumber()}`);
await till.Done();
ending = true;
manager.close();
