// A browser (and Node) client of KV5ManagerPlus: JSON-RPC 2.0 over one WebSocket.
//
// The members of an object are not written out here: `create` asks the manager to
// `describe` the interface once per connection and builds one async method per member
// from the answer, so a page always calls the members the running manager has, with
// their names, dispids and help strings, and a new member needs no new release of this
// file. kv5manager.d.ts, generated from the same member table, types them for editors.
//
// Outcomes, the same kinds as the Python and C++ clients:
//   - a member that succeeds resolves with its out value (undefined when it has none);
//   - a member whose status is a failure rejects with a `MemberRefusedError` carrying
//     `hr`, `hrName`, any `value` the member set and the manager's `reason` for that call;
//     a member that answers S_OK with a failure value (0, -1, empty) resolves, and the
//     object's `lastReason` says why;
//   - arguments the member cannot take reject with `ArgumentRejectedError`, checked here
//     against the member table before sending, or refused by the manager (-32602);
//   - a refused token or origin rejects with `NotAuthorisedError`;
//   - no answer within the call bound rejects with `CallTimeoutError` and closes the
//     connection: a late answer is never taken for another call's;
//   - a manager that goes away rejects every pending call with a `ConnectionLostError`.
//
// The manager releases every object of a connection when the connection ends, so after
// a reconnection the old objects are gone for good: they are marked lost, their calls
// reject with `ObjectLostError`, and the "reconnect" event lists them so that the page
// can create and log in again.

export const DEFAULT_URL = "ws://127.0.0.1:17654/";
export const KORVEL5 = "KV5Manager.Korvel5";
export const APPLICATION = "KV5Manager.Application";

// This client's version, the project's one; a copy of the file VERSION, checked by a test.
export const VERSION = "1.1.0";
// The oldest manager this client works with: reasons in the answers and batches came then.
export const MINIMUM_MANAGER_VERSION = "1.1.0";

// The transport's error codes, by name, so that a caller can test `error.code` readably.
export const RpcCodes = Object.freeze({
  ParseError: -32700,
  InvalidRequest: -32600,
  MethodNotFound: -32601,
  InvalidParams: -32602,
  UnknownObject: -32001,
  NotAuthorised: -32002,
  OverLimit: -32003,
  TooManyObjects: -32004,
});

const rpcCodeNames = new Map(Object.entries(RpcCodes).map(([name, code]) => [code, name]));

// WebSocket close codes after which trying again cannot help.
const FINAL_CLOSE_CODES = new Set([
  1008, // policy: no token or a wrong one
  1009, // a message over the manager's limit
]);

// The code this client closes with when a call went unanswered (4000-4999 are the
// application's own).
const TIMEOUT_CLOSE_CODE = 4000;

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
  // A LockPrinter under way this long is waiting for the lock, not just taking a free one:
  // calls of other objects on the connection are then refused (ConnectionInUseError).
  lockWaitGraceMs: 500,
});

export class Kv5Error extends Error {
  constructor(message, options) {
    super(message, options);
    this.name = new.target.name;
  }
}

// A member whose status is a failure; `reason` is the manager's why of that call.
export class MemberRefusedError extends Kv5Error {
  constructor(member, outcome) {
    const why = outcome.reason ? `: ${outcome.reason.code} ${outcome.reason.message}` : "";
    super(`${member} failed: ${outcome.hrName} (${hex(outcome.hr)})${why}`);
    this.member = member;
    this.hr = outcome.hr;
    this.hrName = outcome.hrName;
    this.value = outcome.value;
    this.reason = outcome.reason ?? null;
  }
}

// The name it had before the error kinds were shared with the other clients.
export const MemberError = MemberRefusedError;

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

// Arguments the member cannot take: refused by the manager (-32602) or, with the same
// code, by this client before sending.
export class ArgumentRejectedError extends RpcError {}

// The token (or the page's origin) was refused: -32002, or HTTP 401/403 at the handshake
// where the WebSocket lets that be seen (Node's ws; a browser shows only a failed open).
export class NotAuthorisedError extends RpcError {
  constructor(method, error, httpStatus = null) {
    super(method, error);
    this.httpStatus = httpStatus;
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
export class ObjectLostError extends ConnectionLostError {}

// Another object's LockPrinter has been waiting on this connection: a call sent now would
// wait behind it, perhaps for minutes. Nothing was sent; give each till its own connection.
export class ConnectionInUseError extends Kv5Error {
  constructor(method) {
    super(`${method}: another object's LockPrinter is waiting on this connection, and this ` +
      "call would wait behind it; give each till its own connection");
    this.method = method;
  }
}

// No answer within callTimeoutMs. The connection is closed with it.
export class CallTimeoutError extends Kv5Error {
  constructor(method, timeoutMs) {
    super(`${method}: no answer from the manager within ${timeoutMs} ms; the connection is closed`);
    this.method = method;
    this.timeoutMs = timeoutMs;
  }
}

// A manager too old for this client, or one that does not say its version.
export class IncompatibleManagerError extends Kv5Error {
  constructor(url, managerVersion) {
    const reports = managerVersion ? `it reports ${managerVersion}` : "it reports none";
    super(`KV5ManagerPlus at ${url} is older than ${MINIMUM_MANAGER_VERSION}, which this ` +
      `client needs (${reports})`);
    this.url = url;
    this.managerVersion = managerVersion ?? null;
    this.minimumVersion = MINIMUM_MANAGER_VERSION;
  }
}

const errorClasses = new Map([
  [RpcCodes.InvalidParams, ArgumentRejectedError],
  [RpcCodes.NotAuthorised, NotAuthorisedError],
]);

function rpcErrorFor(method, error) {
  return new (errorClasses.get(error.code) ?? RpcError)(method, error);
}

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

// -1, 0 or 1 as version a is older than, the same as or newer than b ("1.10.0" > "1.9.2").
export function compareVersions(a, b) {
  const parts = (v) => String(v).split(".").map((n) => Number.parseInt(n, 10) || 0);
  const [x, y] = [parts(a), parts(b)];
  for (let i = 0; i < Math.max(x.length, y.length); i += 1) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) {
      return Math.sign(d);
    }
  }
  return 0;
}

function withToken(url, token) {
  const address = new URL(url);
  if (token) {
    address.searchParams.set("token", token);
  }
  return address.toString();
}

// Node's ws reports a refused upgrade as "Unexpected server response: 401"; browsers say
// nothing of it.
function handshakeStatus(event) {
  const text = event?.message ?? event?.error?.message ?? "";
  const found = /Unexpected server response: (\d+)/.exec(text);
  return found ? Number(found[1]) : null;
}

// Connects and reads the member table; rejects with ConnectionLostError when the manager
// cannot be reached, NotAuthorisedError for a refused token, IncompatibleManagerError for
// a manager older than this client needs.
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
  #lockWaits = new Map(); // id of a LockPrinter under way -> {object, since}
  #descriptions = new Map(); // progid -> Promise of the member table
  #objects = new Set(); // the live RemoteObjects of this connection
  #closing = false;
  #refusal = null; // why trying again cannot help (a manager too old)
  #attempt = 0;
  #retryTimer = null;
  #lostSinceConnected = []; // objects lost since the last time the connection stood
  #managerVersion = null;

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

  // The version the manager reported when the connection last came up.
  get managerVersion() {
    return this.#managerVersion;
  }

  // Opens the connection and asks for the member table of the interface named by
  // options.progid, which is also what proves the token: the manager answers a refused one
  // with an error and closes. A failed open leaves nothing trying again behind it: nobody
  // holds a manager whose connect was refused.
  async open() {
    this.#closing = false;
    this.#refusal = null;
    try {
      await this.#openSocket(await this.#token());
      this.#accept(await this.describe(this.#options.progid));
    } catch (error) {
      this.close();
      throw error;
    }
  }

  // The token for this attempt: options.token is a text, or a function (sync or async)
  // asked at every connection, so that a manager restarted with a new token is reached.
  async #token() {
    const { token } = this.#options;
    return typeof token === "function" ? await token() : token;
  }

  // Refuses a manager older than this client needs: the connection is closed for good.
  #accept(description) {
    const version = description?.version;
    if (typeof version === "string" && compareVersions(version, MINIMUM_MANAGER_VERSION) >= 0) {
      this.#managerVersion = version;
      return;
    }
    const error = new IncompatibleManagerError(this.#options.url, version);
    this.#refusal = error;
    this.#socket?.close(1000, "manager too old");
    throw error;
  }

  // Resolves once the socket is open; rejects when it ends or the bound passes first. From
  // the moment it opens, its end goes through #drop.
  #openSocket(token) {
    return new Promise((resolve, reject) => {
      const socket = new this.#options.WebSocket(withToken(this.#options.url, token));
      let settled = false;
      let refusedWith = null; // the HTTP status of a refused upgrade, when known
      let refusal = null; // a refusal of this client's own before the upgrade (Node)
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
      socket.onmessage = (event) => {
        if (this.#socket === socket) {
          this.#receive(event.data);
        }
      };
      socket.onclose = (event) => {
        if (refusedWith === 401 || refusedWith === 403) {
          fail(new NotAuthorisedError("connection", {
            code: RpcCodes.NotAuthorised,
            message: `the manager at ${this.#options.url} refused the connection (HTTP ${refusedWith})`,
          }, refusedWith));
        }
        if (refusal) {
          fail(refusal);
        }
        fail(new ConnectionLostError(closeText(this.#options.url, event), event.code));
        this.#drop(socket, event.code, closeText(this.#options.url, event));
      };
      socket.onerror = (event) => {
        // The close event that follows says the rest.
        refusedWith = handshakeStatus(event);
        refusal = event?.error instanceof Kv5Error ? event.error : refusal;
      };
    });
  }

  // Ends the connection for good; the manager releases the objects. Between two attempts
  // to reconnect there is no socket to close, and the "close" event is fired here.
  close() {
    const wasClosing = this.#closing;
    this.#closing = true;
    clearTimeout(this.#retryTimer);
    const socket = this.#socket;
    if (socket) {
      socket.close(1000, "closed by the client");
    } else if (!wasClosing) {
      this.dispatchEvent(new Kv5Event("close", { code: 1000, reason: "closed by the client", error: null }));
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

  // One JSON-RPC request; resolves with its result. A request left unanswered past
  // callTimeoutMs rejects with CallTimeoutError and ends the connection.
  request(method, params) {
    const socket = this.#socket;
    if (!this.connected) {
      return Promise.reject(new ConnectionLostError(`${method}: not connected to the manager`));
    }
    const name = describeCall(method, params);
    if (this.#heldBehindLockWait(method, params)) {
      return Promise.reject(new ConnectionInUseError(name));
    }
    const id = ++this.#nextId;
    if (method === "invoke" && params?.member === "LockPrinter") {
      this.#lockWaits.set(id, { object: params.object, since: Date.now() });
    }
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.#pending.delete(id);
        reject(new CallTimeoutError(name, this.#options.callTimeoutMs));
        this.#abandon(socket, name);
      }, this.#options.callTimeoutMs);
      this.#pending.set(id, { method: name, resolve, reject, timer });
      socket.send(JSON.stringify({ jsonrpc: "2.0", id, method, params }));
    }).finally(() => this.#lockWaits.delete(id));
  }

  // The manager answers a connection's requests one at a time: a call of another object
  // sent while a LockPrinter waits for the lock would wait behind it.
  #heldBehindLockWait(method, params) {
    const object = method === "invoke" ? params?.object : undefined;
    const now = Date.now();
    for (const wait of this.#lockWaits.values()) {
      if (wait.object !== object && now - wait.since >= this.#options.lockWaitGraceMs) {
        return true;
      }
    }
    return false;
  }

  // Forgets a released object; used by RemoteObject.release.
  forget(remote) {
    this.#objects.delete(remote);
  }

  // A call went unanswered: the manager (or the way to it) is stuck, and an answer that
  // came now could be taken for a later call's. The socket is cut off at once, as if it
  // had closed, and then closed.
  #abandon(socket, method) {
    const why = `${method} went unanswered`;
    this.#drop(socket, TIMEOUT_CLOSE_CODE, `the connection to ${this.#options.url} was closed: ${why}`);
    socket.close(TIMEOUT_CLOSE_CODE, why);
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
        this.#rejectAll(rpcErrorFor("connection", message.error));
      }
      return;
    }
    this.#pending.delete(message.id);
    clearTimeout(waiting.timer);
    if (message.error) {
      waiting.reject(rpcErrorFor(waiting.method, message.error));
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

  // The socket's end, once: by its close event or by a call left unanswered.
  #drop(socket, code, text) {
    if (this.#socket !== socket) {
      return;
    }
    this.#socket = null;
    this.#rejectAll(new ConnectionLostError(text, code), (method) => `${method}: ${text}`);
    const lost = [...this.#objects];
    for (const remote of lost) {
      remote.markLost(text);
    }
    this.#objects.clear();
    this.#lostSinceConnected.push(...lost);
    this.dispatchEvent(new Kv5Event("disconnect", { code, reason: text, lost }));
    if (this.#closing || this.#refusal || !this.#options.reconnect || FINAL_CLOSE_CODES.has(code)) {
      this.#closing = true; // given up: a close() after this has nothing more to say
      this.dispatchEvent(new Kv5Event("close", { code, reason: text, error: this.#refusal }));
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
        // The token is asked again: a restarted manager has a new one.
        await this.#openSocket(await this.#token());
      } catch {
        if (!this.#closing) {
          this.#retry();
        }
        return;
      }
      if (this.#closing) {
        // close() came while this attempt was under way, and said so already.
        const socket = this.#socket;
        this.#socket = null;
        socket.close(1000, "closed by the client");
        return;
      }
      try {
        this.#accept(await this.describe(this.#options.progid));
      } catch {
        return; // the connection's end, through #drop, decides what comes next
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

// What a parameter of each type takes, as the manager checks it.
const argumentChecks = {
  long: {
    ok: (v) => Number.isInteger(v) && v >= -2147483648 && v <= 2147483647,
    expected: "a whole number from -2147483648 to 2147483647",
  },
  double: { ok: (v) => Number.isFinite(v), expected: "a number" },
  text: { ok: (v) => typeof v === "string" && !v.includes("\0"), expected: "a string without NUL characters" },
};

// The refusal of arguments that the member's in-parameters cannot take, or null.
function argumentProblem(member, params, args) {
  if (args.length !== params.length) {
    return `${member} takes ${params.length} argument(s), ${args.length} given`;
  }
  for (const [i, p] of params.entries()) {
    const check = argumentChecks[p.type];
    if (check && !check.ok(args[i])) {
      return `argument ${i + 1} (${p.name}): ${check.expected}`;
    }
  }
  return null;
}

// An object on the manager. Subclasses made by classFor add the members.
export class RemoteObject {
  #manager;
  #lostReason = null;
  #lastReason = null;

  constructor(manager, handle, progid) {
    this.#manager = manager;
    this.handle = handle;
    this.progid = progid;
  }

  get lost() {
    return this.#lostReason !== null;
  }

  // The manager's reason given with the last answer: why a member failed, or why one that
  // answered S_OK gave its failure value (0, -1, an empty text); null when it gave none.
  get lastReason() {
    return this.#lastReason;
  }

  markLost(reason) {
    this.#lostReason = reason;
  }

  // A member by name or dispid, without turning a failing status into an exception:
  // resolves with {hr, hrName, value, reason}. The arguments go as they are: the manager
  // checks them.
  async invoke(member, args = [], kind = "call") {
    if (this.#lostReason !== null) {
      throw new ObjectLostError(`${member}: the object was released when ${this.#lostReason}`);
    }
    this.#lastReason = null;
    const outcome = await this.#manager.request("invoke", { object: this.handle, member, args, kind });
    this.#lastReason = outcome.reason ?? null;
    return outcome;
  }

  // A member that rejects with MemberRefusedError on a failing status and resolves with
  // its out value otherwise.
  async call(member, args = [], kind = "call") {
    const outcome = await this.invoke(member, args, kind);
    if (!succeeded(outcome.hr)) {
      throw new MemberRefusedError(member, outcome);
    }
    return outcome.value;
  }

  // Takes the port's lock (LockPrinter), runs the action and gives the lock back
  // (UnlockPrinter) however the action ends; resolves with what the action gives. A lock
  // not had within timeoutMs rejects with MemberRefusedError (its reason LOCKED or
  // LOCKTIMEOUT) and the action does not run. When the connection is lost the lock went
  // with it, so a failed unlock then is not an error of its own.
  async withLock(action, { timeoutMs = 10000 } = {}) {
    if (this.constructor.name !== "IKorvel5") {
      throw new Kv5Error(`withLock needs a ${KORVEL5} object, not ${this.progid}`);
    }
    await this.call("LockPrinter", [timeoutMs]);
    let done = false;
    try {
      const result = await action(this);
      done = true;
      return result;
    } finally {
      try {
        await this.call("UnlockPrinter", []);
      } catch (error) {
        if (done && !(error instanceof ConnectionLostError)) {
          throw error; // eslint-disable-line no-unsafe-finally
        }
      }
    }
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

// The arguments are checked against the member's in-parameters before anything is sent,
// so a wrong call fails at once with the parameter's name.
function checked(name, params, args) {
  const problem = argumentProblem(name, params, args);
  if (problem) {
    throw new ArgumentRejectedError(name, { code: RpcCodes.InvalidParams, message: problem });
  }
  return args;
}

// A method member gives one method; a property its getter and, named put_NAME as the
// legacy interface's writers always were, its setter.
function methodsOf(member) {
  const name = member.name;
  if (member.kind === "property") {
    const valueParam = member.params.slice(0, 1).map((p) => ({ ...p, name: "value" }));
    return [
      [`get_${name}`, async function (...args) {
        return this.call(name, checked(`get_${name}`, [], args), "get");
      }],
      [`put_${name}`, async function (...args) {
        return this.call(name, checked(`put_${name}`, valueParam, args), "put");
      }],
    ];
  }
  const inParams = member.params.filter((p) => p.direction !== "out");
  return [[name, async function (...args) {
    return this.call(name, checked(name, inParams, args));
  }]];
}
