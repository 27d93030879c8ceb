// The module against a manager played in memory: a WebSocket stand-in whose server side
// the test scripts, so that refusals, dropped connections and reconnections happen on cue.
import { test, describe, beforeEach } from "node:test";
import assert from "node:assert/strict";

import {
  ArgumentRejectedError,
  CallTimeoutError,
  compareVersions,
  connect,
  ConnectionInUseError,
  ConnectionLostError,
  IncompatibleManagerError,
  Kv5Error,
  Manager,
  MemberError,
  MemberRefusedError,
  NotAuthorisedError,
  ObjectLostError,
  RpcCodes,
  RpcError,
} from "../kv5manager.js";

const DESCRIPTION = {
  version: "1.1.0",
  interface: "IKorvel5",
  progids: ["KV5Manager.Korvel5"],
  members: [
    { dispid: 1, name: "Init", kind: "method", result: "special", help: "method Init.",
      params: [
        { name: "PortNumber", type: "long", direction: "in", truncate16: false },
        { name: "CashierName", type: "text", direction: "in", truncate16: false },
      ] },
    { dispid: 18, name: "FiscalLine", kind: "method", result: "amount", help: "method FiscalLine.",
      params: [
        { name: "GoodsName", type: "text", direction: "in", truncate16: false },
        { name: "Qty", type: "long", direction: "in", truncate16: false },
        { name: "Price", type: "long", direction: "in", truncate16: false },
        { name: "ThisLineSum", type: "long", direction: "out", truncate16: false },
      ] },
    { dispid: 4, name: "LockPrinter", kind: "method", result: "special", help: "",
      params: [{ name: "TimeoutInMilliseconds", type: "long", direction: "in", truncate16: false }] },
    { dispid: 5, name: "UnlockPrinter", kind: "method", result: "none", help: "", params: [] },
    { dispid: 6, name: "SetInternalTime", kind: "method", result: "flag", help: "",
      params: [{ name: "DateTime", type: "double", direction: "in", truncate16: false }] },
    { dispid: 99, name: "invoke", kind: "method", result: "none", help: "a clash", params: [] },
    { dispid: 100, name: "Visible", kind: "property", result: "field", help: "",
      params: [{ name: "Visible", type: "long", direction: "out", truncate16: false }] },
  ],
};

// The manager's side of every socket the module opens.
class FakeManager {
  sockets = [];
  refuseConnections = false;
  refuseHandshake = null; // an HTTP status to turn the upgrade away with
  token = "abc"; // the one the manager takes; its start makes a new one
  // method -> (params, socket) => result, or {error}
  handlers = {
    describe: () => DESCRIPTION,
    create: () => ({ object: ++this.lastObject }),
    release: () => ({}),
    invoke: () => ({ hr: 0, hrName: "S_OK" }),
  };
  lastObject = 0;
  held = []; // requests left unanswered while `hold` is set
  hold = false;

  get Socket() {
    const manager = this;
    return class {
      readyState = 0;
      constructor(url) {
        this.url = url;
        this.sent = [];
        manager.sockets.push(this);
        queueMicrotask(() => {
          if (manager.refuseConnections) {
            this.#end(1006, "");
          } else if (manager.refuseHandshake) {
            this.onerror?.({ message: `Unexpected server response: ${manager.refuseHandshake}` });
            this.#end(1006, "");
          } else {
            this.readyState = 1;
            this.onopen?.({});
          }
        });
      }
      send(text) {
        const request = JSON.parse(text);
        this.sent.push(request);
        if (manager.hold) {
          manager.held.push(request);
          return;
        }
        queueMicrotask(() => manager.answer(this, request));
      }
      close(code = 1005, reason = "") {
        queueMicrotask(() => this.#end(code, reason));
      }
      // The manager's end of the connection.
      drop(code = 1006, reason = "") {
        this.#end(code, reason);
      }
      reply(message) {
        this.onmessage?.({ data: JSON.stringify(message) });
      }
      #end(code, reason) {
        if (this.readyState === 3) {
          return;
        }
        this.readyState = 3;
        this.onclose?.({ code, reason });
      }
    };
  }

  answer(socket, request) {
    if (socket.readyState !== 1) {
      return;
    }
    if (new URL(socket.url).searchParams.get("token") !== this.token) {
      socket.reply({ jsonrpc: "2.0", id: null, error: { code: -32002, message: "not authorised: wrong token" } });
      socket.drop(1008, "not authorised");
      return;
    }
    const outcome = this.handlers[request.method](request.params, socket);
    if (outcome?.error) {
      socket.reply({ jsonrpc: "2.0", id: request.id, error: outcome.error });
    } else {
      socket.reply({ jsonrpc: "2.0", id: request.id, result: outcome });
    }
  }

  get last() {
    return this.sockets.at(-1);
  }

  // What the client asked of the manager on every socket, in order.
  get invoked() {
    return this.sockets.flatMap((s) => s.sent).filter((r) => r.method === "invoke")
      .map((r) => [r.params.member, ...r.params.args]);
  }
}

// The event's next firing, within a bound.
function waitForEvent(target, type, boundMs = 5000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${type} event within ${boundMs} ms`)), boundMs);
    target.addEventListener(type, (event) => {
      clearTimeout(timer);
      resolve(event);
    }, { once: true });
  });
}

// Resolves once the condition holds, looking every few milliseconds, within a bound.
function until(what, condition, boundMs = 5000) {
  return new Promise((resolve, reject) => {
    const deadline = Date.now() + boundMs;
    const look = () => {
      if (condition()) {
        resolve();
      } else if (Date.now() > deadline) {
        reject(new Error(`${what}: not within ${boundMs} ms`));
      } else {
        setTimeout(look, 2);
      }
    };
    look();
  });
}

// A line refused by the register for want of paper.
const refused = { hr: 2147500037, hrName: "E_FAIL", value: -1,
  reason: { code: "HARDPAPER", message: "Нет бумаги.", source: "device" } };

let fake;
const options = () => ({
  url: "ws://127.0.0.1:17654/",
  token: "abc",
  WebSocket: fake.Socket,
  reconnectDelaysMs: [1],
});

beforeEach(() => {
  fake = new FakeManager();
});


describe("connecting", () => {
  test("shows the token in the address and reads the member table", async () => {
    const manager = await connect(options());
    assert.equal(new URL(fake.last.url).searchParams.get("token"), "abc");
    assert.deepEqual(fake.last.sent[0].method, "describe");
    assert.deepEqual(fake.last.sent[0].params, { progid: "KV5Manager.Korvel5" });
    assert.equal(manager.managerVersion, "1.1.0");
    manager.close();
  });

  test("a refused token rejects with NotAuthorisedError and is not tried again", async () => {
    const manager = new Manager({ ...options(), token: "stale" });
    const closed = waitForEvent(manager, "close");
    await assert.rejects(manager.open(), (e) => e instanceof NotAuthorisedError &&
      e instanceof RpcError && e instanceof Kv5Error && e.code === RpcCodes.NotAuthorised);
    assert.equal((await closed).code, 1008);
    assert.equal(fake.sockets.length, 1);
  });

  test("an upgrade refused with 403 rejects with NotAuthorisedError", async () => {
    fake.refuseHandshake = 403;
    await assert.rejects(connect(options()), (e) => e instanceof NotAuthorisedError &&
      e.httpStatus === 403 && /HTTP 403/.test(e.message));
  });

  test("no manager: the connect rejects as a lost connection", async () => {
    fake.refuseConnections = true;
    await assert.rejects(connect(options()), ConnectionLostError);
  });

  const versions = [
    { reported: undefined, accepted: false, says: "it reports none" },
    { reported: "1.0.9", accepted: false, says: "it reports 1.0.9" },
    { reported: "1.1.0", accepted: true },
    { reported: "1.10.0", accepted: true }, // compared as numbers, not as text
    { reported: "2.0", accepted: true },
  ];
  for (const { reported, accepted, says } of versions) {
    test(`a manager reporting ${reported ?? "no version"} is ${accepted ? "taken" : "refused"}`, async () => {
      fake.handlers.describe = () => ({ ...DESCRIPTION, version: reported });
      const manager = new Manager(options());
      if (accepted) {
        await manager.open();
        assert.equal(manager.managerVersion, reported);
        manager.close();
        return;
      }
      const closed = waitForEvent(manager, "close");
      await assert.rejects(manager.open(), (e) => e instanceof IncompatibleManagerError &&
        e.message === "KV5ManagerPlus at ws://127.0.0.1:17654/ is older than 1.1.0, which this " +
          `client needs (${says})`);
      assert.ok((await closed).error instanceof IncompatibleManagerError);
      assert.equal(fake.sockets.length, 1); // not tried again
    });
  }

  test("versions compare part by part", () => {
    assert.deepEqual(
      [["1.1.0", "1.1.0"], ["1.1", "1.1.0"], ["1.0.9", "1.1.0"], ["1.10.0", "1.9.9"]]
        .map(([a, b]) => compareVersions(a, b)),
      [0, 0, -1, 1]);
  });
});

describe("the token", () => {
  const kinds = [
    { name: "a function", token: () => fake.token },
    { name: "an async function", token: async () => fake.token },
  ];
  for (const { name, token } of kinds) {
    test(`given as ${name}, is asked again when a restarted manager has a new one`, async () => {
      const manager = await connect({ ...options(), token });
      const till = await manager.create();
      const reconnected = waitForEvent(manager, "reconnect");
      fake.token = "new-after-restart";
      fake.last.drop(1001, "manager ends");
      const { lost } = await reconnected;
      assert.deepEqual(lost, [till]);
      assert.equal(new URL(fake.last.url).searchParams.get("token"), "new-after-restart");
      assert.ok(manager.connected);
      manager.close();
    });
  }

  test("a token function that throws fails the connect with its error", async () => {
    const refusal = new Kv5Error("no KV5ManagerPlus runs for this user");
    await assert.rejects(connect({ ...options(), token: () => { throw refusal; } }), refusal);
    assert.equal(fake.sockets.length, 0);
  });

  test("a token function that throws while reconnecting is asked again later", async () => {
    let manager_up = true;
    const manager = await connect({
      ...options(),
      token: () => {
        if (!manager_up) {
          throw new Kv5Error("no manager holds the lock");
        }
        return fake.token;
      },
    });
    const reconnected = waitForEvent(manager, "reconnect");
    manager_up = false;
    fake.last.drop(1006);
    setTimeout(() => { manager_up = true; }, 5);
    await reconnected;
    assert.ok(manager.connected);
    manager.close();
  });
});

describe("members", () => {
  test("one method per member, with its help and in-parameters", async () => {
    const manager = await connect(options());
    const till = await manager.create();
    assert.equal(typeof till.Init, "function");
    assert.equal(till.Init.help, "method Init.");
    assert.deepEqual(till.FiscalLine.params, ["GoodsName", "Qty", "Price"]);
    assert.equal(typeof till.get_Visible, "function");
    assert.equal(typeof till.put_Visible, "function");
    manager.close();
  });

  test("a member named like the object's machinery does not replace it", async () => {
    const manager = await connect(options());
    const till = await manager.create();
    fake.handlers.invoke = (params) => ({ hr: 0, hrName: "S_OK", value: params.member });
    assert.equal((await till.invoke("FiscalLine", ["x"])).value, "FiscalLine");
    manager.close();
  });

  test("a member sends its object, name and arguments and resolves with the out value", async () => {
    const manager = await connect(options());
    const till = await manager.create();
    fake.handlers.invoke = () => ({ hr: 0, hrName: "S_OK", value: 3150 });
    assert.equal(await till.FiscalLine("Молоко", 3, 1050), 3150);
    const request = fake.last.sent.at(-1);
    assert.deepEqual(request.params, {
      object: till.handle, member: "FiscalLine", args: ["Молоко", 3, 1050], kind: "call",
    });
    manager.close();
  });

  const failures = [
    { name: "E_FAIL with the value the member set and the call's reason", outcome: refused,
      check: (e) => e instanceof MemberRefusedError && e instanceof MemberError &&
        e.member === "FiscalLine" && e.hrName === "E_FAIL" && e.hr === 2147500037 && e.value === -1 &&
        e.reason.code === "HARDPAPER" && e.reason.source === "device" &&
        e.message === "FiscalLine failed: E_FAIL (0x80004005): HARDPAPER Нет бумаги." },
    { name: "wrong argument types, as the manager finds them",
      outcome: { error: { code: -32602, message: "argument 2 (Qty): a whole number expected" } },
      check: (e) => e instanceof ArgumentRejectedError && e instanceof RpcError &&
        e.code === RpcCodes.InvalidParams && e.codeName === "InvalidParams" && /FiscalLine/.test(e.message) },
    { name: "a refused token mid-connection", outcome: { error: { code: -32002, message: "not authorised" } },
      check: (e) => e instanceof NotAuthorisedError },
    { name: "unknown object", outcome: { error: { code: -32001, message: "no such object" } },
      check: (e) => e.constructor === RpcError && e.codeName === "UnknownObject" },
  ];
  for (const { name, outcome, check } of failures) {
    test(`fails: ${name}`, async () => {
      const manager = await connect(options());
      const till = await manager.create();
      fake.handlers.invoke = () => outcome;
      await assert.rejects(till.FiscalLine("x", 3, 1050), check);
      manager.close();
    });
  }

  // Checked against the member table before anything is sent, as the manager would.
  const badCalls = [
    { call: (t) => t.FiscalLine("x", "three", 1050), says: "argument 2 (Qty): a whole number" },
    { call: (t) => t.FiscalLine("x", 1.5, 1050), says: "argument 2 (Qty): a whole number" },
    { call: (t) => t.FiscalLine("x", 2 ** 31, 1050), says: "argument 2 (Qty): a whole number" },
    { call: (t) => t.FiscalLine(7, 3, 1050), says: "argument 1 (GoodsName): a string" },
    { call: (t) => t.FiscalLine("a\0b", 3, 1050), says: "argument 1 (GoodsName): a string without NUL" },
    { call: (t) => t.FiscalLine("x", 3), says: "FiscalLine takes 3 argument(s), 2 given" },
    { call: (t) => t.SetInternalTime(NaN), says: "argument 1 (DateTime): a number" },
    { call: (t) => t.put_Visible(), says: "put_Visible takes 1 argument(s), 0 given" },
  ];
  for (const { call, says } of badCalls) {
    test(`refused before sending: ${says}`, async () => {
      const manager = await connect(options());
      const till = await manager.create();
      await assert.rejects(call(till), (e) => e instanceof ArgumentRejectedError &&
        e.code === RpcCodes.InvalidParams && e.message.includes(says));
      assert.deepEqual(fake.invoked, []);
      manager.close();
    });
  }

  test("a success code other than S_OK is a success", async () => {
    const manager = await connect(options());
    const till = await manager.create();
    fake.handlers.invoke = () => ({ hr: 1, hrName: "S_FALSE", value: 7 });
    assert.equal(await till.FiscalLine("x", 1, 1), 7);
    manager.close();
  });

  test("lastReason: the reason of the last answer, also with S_OK, and null after one without", async () => {
    const manager = await connect(options());
    const till = await manager.create();
    const noCheck = { code: "NOCHECKOPEN", message: "Чек не відкрито", source: "manager" };
    fake.handlers.invoke = () => ({ hr: 0, hrName: "S_OK", value: 0, reason: noCheck });
    assert.equal(await till.FiscalLine("x", 1, 1), 0);
    assert.deepEqual(till.lastReason, noCheck);
    fake.handlers.invoke = () => refused;
    await assert.rejects(till.FiscalLine("x", 1, 1), MemberRefusedError);
    assert.equal(till.lastReason.code, "HARDPAPER");
    fake.handlers.invoke = () => ({ hr: 0, hrName: "S_OK", value: 5 });
    await till.FiscalLine("x", 1, 5);
    assert.equal(till.lastReason, null);
    manager.close();
  });
});

describe("withLock", () => {
  test("locks, runs the action, unlocks and gives the action's result", async () => {
    const manager = await connect(options());
    const till = await manager.create();
    const result = await till.withLock(async (t) => {
      assert.equal(t, till);
      await t.FiscalLine("x", 1, 1);
      return "sold";
    }, { timeoutMs: 3000 });
    assert.equal(result, "sold");
    assert.deepEqual(fake.invoked, [["LockPrinter", 3000], ["FiscalLine", "x", 1, 1], ["UnlockPrinter"]]);
    manager.close();
  });

  test("unlocks when the action fails, and the action's error comes out", async () => {
    const manager = await connect(options());
    const till = await manager.create();
    fake.handlers.invoke = (params) => (params.member === "FiscalLine" ? refused : { hr: 0, hrName: "S_OK" });
    await assert.rejects(till.withLock(() => till.FiscalLine("x", 1, 1)),
      (e) => e instanceof MemberRefusedError && e.member === "FiscalLine");
    assert.deepEqual(fake.invoked.map(([m]) => m), ["LockPrinter", "FiscalLine", "UnlockPrinter"]);
    manager.close();
  });

  test("a lock not had rejects with its reason, and the action does not run", async () => {
    const manager = await connect(options());
    const till = await manager.create();
    fake.handlers.invoke = () => ({ hr: 2147811850, hrName: "CONTEXT_E_SYNCH_TIMEOUT",
      reason: { code: "LOCKTIMEOUT", message: "no lock", source: "manager" } });
    let ran = false;
    await assert.rejects(till.withLock(() => { ran = true; }, { timeoutMs: 10 }),
      (e) => e instanceof MemberRefusedError && e.reason.code === "LOCKTIMEOUT");
    assert.equal(ran, false);
    assert.deepEqual(fake.invoked, [["LockPrinter", 10]]);
    manager.close();
  });
});

describe("two tills on one connection", () => {
  test("while one's LockPrinter waits, the other's calls are refused unsent, not held behind it", async () => {
    const manager = await connect({ ...options(), lockWaitGraceMs: 0 });
    const first = await manager.create();
    const second = await manager.create();
    fake.hold = true;
    const waiting = first.call("LockPrinter", [5000]);
    const sent = fake.last.sent.length;
    await assert.rejects(second.call("GetPortNumber"), (e) => e instanceof ConnectionInUseError &&
      e.method === "GetPortNumber");
    assert.equal(fake.last.sent.length, sent, "nothing was sent");
    const own = first.call("GetPortNumber"); // the waiting object's own next call goes, in its turn
    assert.equal(fake.last.sent.length, sent + 1);
    fake.last.reply({ jsonrpc: "2.0", id: fake.held[0].id, result: { hr: 0, hrName: "S_OK" } });
    await waiting;
    fake.hold = false;
    const later = second.call("GetPortNumber"); // nobody waits for the lock now
    assert.equal(fake.last.sent.length, sent + 2);
    manager.close();
    await Promise.allSettled([own, later]);
  });

  test("a LockPrinter only just sent is taking a free lock: the other's calls go", async () => {
    const manager = await connect(options()); // the default grace
    const first = await manager.create();
    const second = await manager.create();
    fake.hold = true;
    const lock = first.call("LockPrinter", [5000]);
    const sent = fake.last.sent.length;
    const call = second.call("GetPortNumber");
    assert.equal(fake.last.sent.length, sent + 1);
    manager.close();
    await Promise.allSettled([lock, call]);
  });
});

describe("a call left unanswered", () => {
  test("times out, fails the other pending calls and closes the connection", async () => {
    const manager = await connect({ ...options(), callTimeoutMs: 30, reconnect: false });
    const till = await manager.create();
    const old = fake.last;
    fake.hold = true;
    const first = till.FiscalLine("a", 1, 1);
    await new Promise((resolve) => setTimeout(resolve, 10)); // the second starts later
    const second = till.FiscalLine("b", 1, 1);
    const closed = waitForEvent(manager, "close");
    await assert.rejects(first, (e) => e instanceof CallTimeoutError && e.method === "FiscalLine");
    await assert.rejects(second, (e) => e instanceof ConnectionLostError && /went unanswered/.test(e.message));
    assert.equal((await closed).code, 4000);
    assert.equal(old.readyState, 3);
    // The late answer to the first call changes nothing.
    old.reply({ jsonrpc: "2.0", id: fake.held[1].id, result: { hr: 0, hrName: "S_OK", value: 1 } });
    await assert.rejects(till.FiscalLine("c", 1, 1), ObjectLostError);
    await assert.rejects(manager.create(), ConnectionLostError);
  });

  test("with reconnection on, a new connection serves the next calls", async () => {
    const manager = await connect({ ...options(), callTimeoutMs: 30 });
    const till = await manager.create();
    fake.hold = true;
    const reconnected = waitForEvent(manager, "reconnect");
    const late = till.FiscalLine("a", 1, 1);
    await assert.rejects(late, CallTimeoutError);
    fake.hold = false;
    assert.deepEqual((await reconnected).lost, [till]);
    fake.handlers.invoke = () => ({ hr: 0, hrName: "S_OK", value: 42 });
    const fresh = await manager.create();
    assert.equal(await fresh.FiscalLine("b", 1, 42), 42);
    manager.close();
  });
});

describe("a manager that goes away", () => {
  test("rejects the pending calls with a clear error", async () => {
    const manager = await connect({ ...options(), reconnect: false });
    const till = await manager.create();
    fake.hold = true;
    const first = till.FiscalLine("a", 1, 1);
    const second = till.Init(3, "b");
    fake.last.drop(1001, "manager ends");
    for (const pending of [first, second]) {
      await assert.rejects(pending, (e) => e instanceof ConnectionLostError && e.closeCode === 1001 &&
        /ended \(code 1001: manager ends\)/.test(e.message));
    }
    await assert.rejects(till.FiscalLine("c", 1, 1), ObjectLostError);
  });

  test("reconnects and names the objects it lost", async () => {
    const manager = await connect(options());
    const one = await manager.create();
    const two = await manager.create();
    await two.release();
    const reconnected = waitForEvent(manager, "reconnect");
    fake.refuseConnections = true; // the first attempt finds nobody
    fake.last.drop(1006);
    setTimeout(() => { fake.refuseConnections = false; }, 5);
    const { lost } = await reconnected;
    assert.deepEqual(lost, [one]);
    assert.ok(one.lost);
    await assert.rejects(one.Init(3, "x"), ObjectLostError);
    const fresh = await manager.create();
    assert.equal(await fresh.FiscalLine("y", 1, 1), undefined);
    manager.close();
  });

  test("a restarted manager too old for the client ends the reconnection", async () => {
    const manager = await connect(options());
    const closed = waitForEvent(manager, "close");
    fake.handlers.describe = () => ({ ...DESCRIPTION, version: "1.0.0" });
    fake.last.drop(1001, "manager ends");
    const { error } = await closed;
    assert.ok(error instanceof IncompatibleManagerError);
    assert.equal(manager.connected, false);
  });

  test("closed while waiting to reconnect, it stops trying and says so", async () => {
    const manager = await connect(options());
    const disconnected = waitForEvent(manager, "disconnect");
    fake.refuseConnections = true;
    fake.last.drop(1006);
    await disconnected;
    const closed = waitForEvent(manager, "close");
    manager.close();
    assert.equal((await closed).code, 1000);
    assert.equal(manager.connected, false);
  });

  test("closed while an attempt is under way, the socket it opens is closed unused", async () => {
    let giveToken = null;
    const manager = await connect({
      ...options(),
      token: () => (fake.sockets.length === 0 ? "abc" : new Promise((resolve) => { giveToken = resolve; })),
    });
    let reconnected = false;
    manager.addEventListener("reconnect", () => { reconnected = true; });
    fake.last.drop(1006);
    await until("the attempt asking for the token", () => giveToken !== null);
    const closed = waitForEvent(manager, "close");
    manager.close();
    await closed;
    giveToken("abc");
    await until("the late socket closed", () => fake.sockets.length === 2 && fake.last.readyState === 3);
    assert.deepEqual(fake.last.sent, []);
    assert.equal(reconnected, false);
  });

  test("a connect that fails once the socket is open leaves nothing trying again", async () => {
    fake.handlers.describe = (params, socket) => socket.drop(1006);
    const manager = new Manager(options());
    const closed = waitForEvent(manager, "close");
    await assert.rejects(manager.open(), ConnectionLostError);
    await closed;
    assert.equal(fake.sockets.length, 1);
  });

  test("a closed manager does not come back", async () => {
    const manager = await connect(options());
    const closed = waitForEvent(manager, "close");
    manager.close();
    await closed;
    assert.equal(manager.connected, false);
    assert.equal(fake.sockets.length, 1);
  });
});
