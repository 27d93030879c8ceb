// A browser (and Node) client of KV5ManagerPlus: JSON-RPC 2.0 over one WebSocket.
//
// The members of an object are not written out here: `create` asks the manager to
// `describe` the interface once per connection and builds one async method per member
// from the answer, so a page always calls the members the running manager has, with
// their names, dispids and help strings, and a new member needs no new release of this
// file.
//
// Outcomes:
//   - a member that succeeds resolves with its out value (undefined when it has none);
//   - a member that fails (a failing status code, E_FAIL above all) rejects with a
//     `MemberError` carrying `hr`, `hrName` and any `value` the member set; the device's
//     own reason is then asked with GetLastErrorMessage / GetLastErrorCode;
//   - the transport's refusals (wrong argument types or count, unknown member, not
//     authorised, ...) reject with an `RpcError` carrying the JSON-RPC `code`;
//   - a manager that goes away rejects every pending call with a `ConnectionLostError`.
//
// The manager releases every object of a connection when the connection ends, so after
// a reconnection the old objects are gone for good: they are marked lost, their calls
// reject with `ObjectLostError`, and the "reconnect" event lists them so that the page
// can create and log in again.

export const DEFAULT_URL = "ws://127.0.0.1:17654/";
export const KORVEL5 = "KV5Manager.Korvel5";

// The transport's error codes, by name, so that a caller can test `error.code` readably.
export const RpcCodes = Object.freeze({
  ParseError: -32700,
  InvalidRequest: -32600,
  MethodNotFound: -32601,
  InvalidParams: -32602,
  UnknownObject: -32001,
  NotAuthorised: -32002,
});

const rpcCodeNames = new Map(Object.entries(RpcCodes).map(([name, code]) => [code, name]));

// WebSocket close codes after which trying again cannot help.
const FINAL_CLOSE_CODES = new Set([
  1008, // policy: no token or a wrong one
  1009, // a message over the manager's limit
]);

const DEFAULTS = Object.freeze({
  url: DEFAULT_URL,
  token: "",
  WebSocket: globalThis.WebSocket,
  connectTimeoutMs: 5000,
  // Beyond the longest wait a member can make (LockPrinter), so that only a manager that
  // stopped answering is given up on.
  callTimeoutMs: 11 * 60 * 1000,
  progid: KORVEL5, // the interface described when connecting
  reconnect: true,
  reconnectDelaysMs: [250, 500, 1000, 2000, 5000],
});

export class Kv5Error extends Error {
  constructor(message, options) {
    super(message, options);
    this.name = new.target.name;
  }
}

// A failing status code of a member.
export class MemberError extends Kv5Error {
  constructor(member, outcome) {
    super(`${member} failed: ${outcome.hrName} (${hex(outcome.hr)})`);
    this.member = member;
    this.hr = outcome.hr;
    this.hrName = outcome.hrName;
    this.value = outcome.value;
  }
}

// The transport refused a request.
export class RpcError extends Kv5Error {
  constructor(method, error) {
    const codeName = rpcCodeNames.get(error.code) ?? "RpcError";
    super(`${method}: ${error.message} (${codeName} ${error.code})`);
    this.method = method;
    this.code = error.code;
    this.codeName = codeName;
    this.data = error.data;
  }
}

// The connection ended (or never came up) before the answer arrived.
export class ConnectionLostError extends Kv5Error {
  constructor(message, closeCode) {
    super(message);
    this.closeCode = closeCode;
  }
}

// A call on an object that the manager released when its connection ended.
export class ObjectLostError extends Kv5Error {}

export class Kv5Event extends Event {
  constructor(type, detail) {
    super(type);
    Object.assign(this, detail);
  }
}

function hex(hr) {
  return `0x${(hr >>> 0).toString(16).toUpperCase().padStart(8, "0")}`;
}

// Success codes have the top bit clear.
export function succeeded(hr) {
  return (hr >>> 0) < 0x80000000;
}

function withToken(url, token) {
  const address = new URL(url);
  if (token) {
    address.searchParams.set("token", token);
  }
  return address.toString();
}

// Connects and reads the member table; rejects with ConnectionLostError when the manager
// cannot be reached, or RpcError NotAuthorised (-32002) for a refused token.
export async function connect(options = {}) {
  const manager = new Manager(options);
  await manager.open();
  return manager;
}

export class Manager extends EventTarget {
  #options;
  #socket = null;
  #nextId = 0;
  #pending = new Map(); // id -> {method, resolve, reject, timer}
  #descriptions = new Map(); // progid -> Promise of the member table
  #objects = new Set(); // the live RemoteObjects of this connection
  #closing = false;
  #attempt = 0;
  #retryTimer = null;
  #lostSinceConnected = []; // objects lost since the last time the connection stood

  constructor(options = {}) {
    super();
    this.#options = { ...DEFAULTS, ...options };
    if (typeof this.#options.WebSocket !== "function") {
      throw new Kv5Error("no WebSocket here: pass options.WebSocket");
    }
  }

  get connected() {
    return this.#socket !== null && this.#socket.readyState === 1;
  }

  get url() {
    return this.#options.url;
  }

  // Opens the connection and asks for the member table of the interface named by
  // options.progid, which is also what proves the token: the manager answers a refused one
  // with an error and closes.
  async open() {
    this.#closing = false;
    await this.#openSocket();
    await this.describe(this.#options.progid);
  }

  // Resolves once the socket is open; rejects when it ends or the bound passes first. From
  // the moment it opens, its end goes through #lost.
  #openSocket() {
    return new Promise((resolve, reject) => {
      const socket = new this.#options.WebSocket(withToken(this.#options.url, this.#options.token));
      let settled = false;
      const fail = (error) => {
        if (!settled) {
          settled = true;
          clearTimeout(timer);
          reject(error);
        }
      };
      const timer = setTimeout(() => {
        fail(new ConnectionLostError(`no answer from ${this.#options.url}`));
        socket.close();
      }, this.#options.connectTimeoutMs);
      socket.onopen = () => {
        if (settled) {
          return;
        }
        settled = true;
        clearTimeout(timer);
        this.#socket = socket;
        this.#descriptions.clear();
        resolve();
      };
      socket.onmessage = (event) => this.#receive(event.data);
      socket.onclose = (event) => {
        fail(new ConnectionLostError(closeText(this.#options.url, event), event.code));
        if (this.#socket === socket) {
          this.#lost(event);
        }
      };
      socket.onerror = () => {}; // the close event that follows carries what is known
    });
  }

  // Ends the connection for good; the manager releases the objects.
  close() {
    this.#closing = true;
    clearTimeout(this.#retryTimer);
    const socket = this.#socket;
    if (socket) {
      socket.close(1000, "closed by the client");
    }
  }

  // The member table of an interface, asked once per connection.
  describe(progid = KORVEL5) {
    if (!this.#descriptions.has(progid)) {
      const asked = this.request("describe", { progid });
      asked.catch(() => this.#descriptions.delete(progid));
      this.#descriptions.set(progid, asked);
    }
    return this.#descriptions.get(progid);
  }

  // A new object of the class, with one method per member of its interface.
  async create(progid = KORVEL5) {
    const description = await this.describe(progid);
    const { object } = await this.request("create", { progid });
    const remote = new (classFor(description))(this, object, progid);
    this.#objects.add(remote);
    return remote;
  }

  // One JSON-RPC request; resolves with its result.
  request(method, params) {
    const socket = this.#socket;
    if (!this.connected) {
      return Promise.reject(new ConnectionLostError(`${method}: not connected to the manager`));
    }
    const id = ++this.#nextId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.#pending.delete(id);
        reject(new ConnectionLostError(`${method}: the manager did not answer in time`));
      }, this.#options.callTimeoutMs);
      this.#pending.set(id, { method: describeCall(method, params), resolve, reject, timer });
      socket.send(JSON.stringify({ jsonrpc: "2.0", id, method, params }));
    });
  }

  // Forgets a released object; used by RemoteObject.release.
  forget(remote) {
    this.#objects.delete(remote);
  }

  #receive(data) {
    let message;
    try {
      message = JSON.parse(data);
    } catch {
      return; // not ours to answer: the manager only sends JSON
    }
    const waiting = this.#pending.get(message.id);
    if (!waiting) {
      // An error without an id is about the connection itself (a refused token): it
      // concerns every call in flight, and the close follows.
      if (message.error && message.id == null) {
        this.#rejectAll(new RpcError("connection", message.error));
      }
      return;
    }
    this.#pending.delete(message.id);
    clearTimeout(waiting.timer);
    if (message.error) {
      waiting.reject(new RpcError(waiting.method, message.error));
    } else {
      waiting.resolve(message.result);
    }
  }

  // Every call in flight fails with the error, or with one made for it by `message`.
  #rejectAll(error, message = null) {
    for (const [id, waiting] of this.#pending) {
      clearTimeout(waiting.timer);
      this.#pending.delete(id);
      if (message) {
        waiting.reject(new ConnectionLostError(message(waiting.method), error.closeCode));
      } else {
        waiting.reject(error);
      }
    }
  }

  #lost(event) {
    this.#socket = null;
    const text = closeText(this.#options.url, event);
    this.#rejectAll(new ConnectionLostError(text, event.code), (method) => `${method}: ${text}`);
    const lost = [...this.#objects];
    for (const remote of lost) {
      remote.markLost(text);
    }
    this.#objects.clear();
    this.#lostSinceConnected.push(...lost);
    this.dispatchEvent(new Kv5Event("disconnect", { code: event.code, reason: text, lost }));
    if (this.#closing || !this.#options.reconnect || FINAL_CLOSE_CODES.has(event.code)) {
      this.dispatchEvent(new Kv5Event("close", { code: event.code, reason: text }));
      return;
    }
    this.#retry();
  }

  #retry() {
    const delays = this.#options.reconnectDelaysMs;
    const delay = delays[Math.min(this.#attempt, delays.length - 1)];
    this.#attempt += 1;
    this.#retryTimer = setTimeout(async () => {
      if (this.#closing) {
        return;
      }
      try {
        await this.#openSocket();
      } catch {
        this.#retry();
        return;
      }
      try {
        await this.describe(this.#options.progid);
      } catch {
        return; // the connection's end, through #lost, decides what comes next
      }
      this.#attempt = 0;
      const lost = this.#lostSinceConnected;
      this.#lostSinceConnected = [];
      this.dispatchEvent(new Kv5Event("reconnect", { lost }));
    }, delay);
  }
}

function closeText(url, event) {
  const why = event.reason ? `: ${event.reason}` : "";
  return `the connection to ${url} ended (code ${event.code}${why})`;
}

function describeCall(method, params) {
  return method === "invoke" && params ? String(params.member) : method;
}

// An object on the manager. Subclasses made by classFor add the members.
export class RemoteObject {
  #manager;
  #lostReason = null;

  constructor(manager, handle, progid) {
    this.#manager = manager;
    this.handle = handle;
    this.progid = progid;
  }

  get lost() {
    return this.#lostReason !== null;
  }

  markLost(reason) {
    this.#lostReason = reason;
  }

  // A member by name or dispid, without turning a failing status into an exception:
  // resolves with {hr, hrName, value}.
  invoke(member, args = [], kind = "call") {
    if (this.#lostReason !== null) {
      return Promise.reject(
        new ObjectLostError(`${member}: the object was released when ${this.#lostReason}`),
      );
    }
    return this.#manager.request("invoke", { object: this.handle, member, args, kind });
  }

  // A member that rejects with MemberError on a failing status and resolves with its out
  // value otherwise.
  async call(member, args = [], kind = "call") {
    const outcome = await this.invoke(member, args, kind);
    if (!succeeded(outcome.hr)) {
      throw new MemberError(member, outcome);
    }
    return outcome.value;
  }

  // Gives the object back; the manager detaches it as Done would.
  async release() {
    this.#manager.forget(this);
    if (this.#lostReason === null) {
      this.#lostReason = "it was released";
      await this.#manager.request("release", { object: this.handle });
    }
  }
}

// One class per described interface: its members become methods on the prototype, so
// that `Object.keys` of the prototype, an editor's completion and `help` all show them.
const classes = new WeakMap();

function classFor(description) {
  if (classes.has(description)) {
    return classes.get(description);
  }
  const Generated = class extends RemoteObject {};
  Object.defineProperty(Generated, "name", { value: description.interface ?? "RemoteObject" });
  Generated.members = Object.freeze(description.members.map((m) => Object.freeze({ ...m })));
  for (const member of Generated.members) {
    for (const [name, method] of methodsOf(member)) {
      // A member never hides the object's own machinery.
      if (name in RemoteObject.prototype) {
        continue;
      }
      Object.defineProperty(method, "name", { value: name });
      method.help = member.help;
      method.params = member.params.filter((p) => p.direction !== "out").map((p) => p.name);
      Object.defineProperty(Generated.prototype, name, {
        value: method,
        writable: true,
        configurable: true,
      });
    }
  }
  classes.set(description, Generated);
  return Generated;
}

// A method member gives one method; a property its getter and, named put_NAME as the
// legacy interface's writers always were, its setter.
function methodsOf(member) {
  if (member.kind === "property") {
    return [
      [`get_${member.name}`, function () { return this.call(member.name, [], "get"); }],
      [`put_${member.name}`, function (value) { return this.call(member.name, [value], "put"); }],
    ];
  }
  return [[member.name, function (...args) { return this.call(member.name, args); }]];
}
