// The module against a manager played in memory: a WebSocket stand-in whose server side
// the test scripts, so that refusals, dropped connections and reconnections happen on cue.
import { test, describe, beforeEach } from "node:test";
import assert from "node:assert/strict";

import {
  connect,
  ConnectionLostError,
  MemberError,
  ObjectLostError,
  RpcCodes,
  RpcError,
} from "../kv5manager.js";

const DESCRIPTION = {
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
        { name: "ThisLineSum", type: "long", direction: "out", truncate16: false },
      ] },
    { dispid: 99, name: "invoke", kind: "method", result: "none", help: "a clash", params: [] },
    { dispid: 100, name: "Visible", kind: "property", result: "field", help: "", params: [] },
  ],
};

// The manager's side of every socket the module opens.
class FakeManager {
  sockets = [];
  refuseConnections = false;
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
}

function waitForEvent(target, type) {
  return new Promise((resolve) => target.addEventListener(type, resolve, { once: true }));
}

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
    manager.close();
  });

  test("a refused token rejects with NotAuthorised and is not tried again", async () => {
    fake.handlers.describe = (params, socket) => {
      socket.reply({ jsonrpc: "2.0", id: null, error: { code: -32002, message: "not authorised" } });
      socket.drop(1008, "not authorised");
    };
    const manager = new (await import("../kv5manager.js")).Manager(options());
    const closed = waitForEvent(manager, "close");
    await assert.rejects(manager.open(), (e) => e instanceof RpcError && e.code === RpcCodes.NotAuthorised);
    assert.equal((await closed).code, 1008);
    assert.equal(fake.sockets.length, 1);
  });

  test("no manager: the connect rejects as a lost connection", async () => {
    fake.refuseConnections = true;
    await assert.rejects(connect(options()), ConnectionLostError);
  });
});

describe("members", () => {
  test("one method per member, with its help and in-parameters", async () => {
    const manager = await connect(options());
    const till = await manager.create();
    assert.equal(typeof till.Init, "function");
    assert.equal(till.Init.help, "method Init.");
    assert.deepEqual(till.FiscalLine.params, ["GoodsName"]);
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
    { name: "E_FAIL with the value the member set", outcome: { hr: 2147500037, hrName: "E_FAIL", value: -1 },
      check: (e) => e instanceof MemberError && e.hrName === "E_FAIL" && e.value === -1 &&
        /FiscalLine failed: E_FAIL \(0x80004005\)/.test(e.message) },
    { name: "wrong argument types", outcome: { error: { code: -32602, message: "argument 2: not a number" } },
      check: (e) => e instanceof RpcError && e.code === RpcCodes.InvalidParams &&
        e.codeName === "InvalidParams" && /FiscalLine/.test(e.message) },
    { name: "unknown object", outcome: { error: { code: -32001, message: "no such object" } },
      check: (e) => e instanceof RpcError && e.codeName === "UnknownObject" },
  ];
  for (const { name, outcome, check } of failures) {
    test(`fails: ${name}`, async () => {
      const manager = await connect(options());
      const till = await manager.create();
      fake.handlers.invoke = () => outcome;
      await assert.rejects(till.FiscalLine("x", "three"), check);
      manager.close();
    });
  }

  test("a success code other than S_OK is a success", async () => {
    const manager = await connect(options());
    const till = await manager.create();
    fake.handlers.invoke = () => ({ hr: 1, hrName: "S_FALSE", value: 7 });
    assert.equal(await till.FiscalLine("x"), 7);
    manager.close();
  });
});

describe("a manager that goes away", () => {
  test("rejects the pending calls with a clear error", async () => {
    const manager = await connect({ ...options(), reconnect: false });
    const till = await manager.create();
    fake.hold = true;
    const first = till.FiscalLine("a");
    const second = till.Init(3, "b");
    fake.last.drop(1001, "manager ends");
    for (const pending of [first, second]) {
      await assert.rejects(pending, (e) => e instanceof ConnectionLostError && e.closeCode === 1001 &&
        /ended \(code 1001: manager ends\)/.test(e.message));
    }
    await assert.rejects(till.FiscalLine("c"), ObjectLostError);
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
    assert.equal(await fresh.FiscalLine("y"), undefined);
    manager.close();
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
