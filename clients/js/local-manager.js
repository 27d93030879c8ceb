// Finds this user's KV5ManagerPlus from Node, as the Python and C++ clients do; the
// browser module kv5manager.js stays free of Node's modules.
//
//   import { connect } from "./kv5manager.js";
//   import { localManager } from "./local-manager.js";
//   const manager = await connect(await localManager());
//
// The manager publishes `endpoint` (the URLs it listens on, the first the one to use) and
// `token` (new at every start) in its runtime folder and holds `lock` there while it runs.
// They are believed only while the folder and files are this user's alone and the lock is
// held: a manager that ended leaves them behind, and another account may then listen on
// its port. Before the token goes out, the kernel's socket table must show that the
// listener at the URL is this user's: another account can neither read the token nor own
// that socket, so this proves as much as the manager knowing the token would.

import { closeSync, fstatSync, lstatSync, openSync, readFileSync, readSync, constants } from "node:fs";
import { Agent } from "node:http";
import { createRequire } from "node:module";
import { connect as netConnect } from "node:net";
import { endianness, hostname, homedir } from "node:os";
import { join } from "node:path";

import { Kv5Error } from "./kv5manager.js";

const FOLDER = "KV5Manager";
const TCP_LISTEN = 0x0a;

// Why the local manager cannot be used; the message says what was found.
export class LocalManagerError extends Kv5Error {}

function refuse(why) {
  throw new LocalManagerError(`no KV5ManagerPlus runs for this user: ${why}`);
}

function euid() {
  return process.geteuid();
}

// The folder the manager uses: $XDG_RUNTIME_DIR/KV5Manager when that is absolute, else
// /tmp/KV5Manager-<euid> while it is missing or a real folder of this user, else (another
// account made it first) a folder in this user's cache.
export function runtimeFolder(env = process.env) {
  const base = env.XDG_RUNTIME_DIR ?? "";
  if (base.startsWith("/")) {
    return join(base, FOLDER);
  }
  const shared = `/tmp/${FOLDER}-${euid()}`;
  let seen;
  try {
    seen = lstatSync(shared);
  } catch {
    return shared;
  }
  if (seen.isDirectory() && seen.uid === euid()) {
    return shared;
  }
  let cache = env.XDG_CACHE_HOME ?? "";
  if (!cache.startsWith("/")) {
    const home = (env.HOME ?? "").startsWith("/") ? env.HOME : homedir();
    cache = join(home, ".cache");
  }
  return join(cache, FOLDER, `run-${hostname().replaceAll("/", "_")}`);
}

// null when the folder (or regular file) at path is this user's alone; else why not. Seen
// without following a link.
function privacyProblem(path, folder) {
  let seen;
  try {
    seen = lstatSync(path);
  } catch (error) {
    return error.code === "ENOENT" ? `${path} is missing` : `${path}: ${error.message}`;
  }
  return problemOf(path, seen, folder);
}

function problemOf(path, seen, folder) {
  const kind = folder ? "folder" : "regular file";
  if (seen.isSymbolicLink()) {
    return `${path} is a symbolic link, not a ${kind}`;
  }
  if (folder ? !seen.isDirectory() : !seen.isFile()) {
    return `${path} is not a ${kind}`;
  }
  if (seen.uid !== euid()) {
    return `${path} belongs to uid ${seen.uid}, not to this user (uid ${euid()})`;
  }
  if ((seen.mode & 0o077) !== 0) {
    return `${path} is open to other users (mode ${(seen.mode & 0o7777).toString(8).padStart(4, "0")})`;
  }
  return null;
}

// Opens a runtime file without following a link or waiting on a fifo, and checks what
// was opened, so that nothing can be swapped in between the check and the read.
function openPrivate(path) {
  let fd;
  try {
    fd = openSync(path, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK);
  } catch (error) {
    refuse(privacyProblem(path, false) ?? `${path}: ${error.message}`);
  }
  const problem = problemOf(path, fstatSync(fd), false);
  if (problem) {
    closeSync(fd);
    refuse(problem);
  }
  return fd;
}

function readPrivate(folder, name) {
  const path = join(folder, name);
  const fd = openPrivate(path);
  try {
    const buffer = Buffer.alloc(4096);
    const text = buffer.subarray(0, readSync(fd, buffer, 0, buffer.length, 0)).toString("utf8").trim();
    if (!text) {
      refuse(`${path} is empty`);
    }
    return text;
  } finally {
    closeSync(fd);
  }
}

// Node has no flock: a lock is held while /proc/locks lists one on the file's device and
// inode. A waiter's line ("->") holds nothing.
function lockHeld(path, locksFile) {
  const fd = openPrivate(path);
  let seen;
  try {
    seen = fstatSync(fd, { bigint: true });
  } finally {
    closeSync(fd);
  }
  const major = Number(((seen.dev >> 8n) & 0xfffn) | ((seen.dev >> 32n) & ~0xfffn));
  const minor = Number((seen.dev & 0xffn) | ((seen.dev >> 12n) & ~0xffn));
  let table;
  try {
    table = readFileSync(locksFile, "ascii");
  } catch (error) {
    refuse(`cannot read ${locksFile} to see whether ${path} is held: ${error.message}`);
  }
  return table.split("\n").some((line) => {
    const fields = line.trim().split(/\s+/);
    if (fields.includes("->") || fields.length < 6) {
      return false;
    }
    const [maj, min, ino] = fields[5].split(":");
    return BigInt(ino ?? -1) === seen.ino && parseInt(maj, 16) === major && parseInt(min, 16) === minor;
  });
}

function checkRunning(folder, locksFile) {
  const problem = privacyProblem(folder, true);
  if (problem) {
    refuse(problem);
  }
  const lock = join(folder, "lock");
  if (!lockHeld(lock, locksFile)) {
    refuse(`no manager holds ${lock}: the files beside it are stale`);
  }
}

// An address as a URL writes it, so that the kernel's table and the URL compare as texts;
// an IPv4 address mapped into IPv6 is the IPv4 address.
function canonical(host) {
  const mapped = /^\[::ffff:([0-9a-f]{1,4}):([0-9a-f]{1,4})\]$/i.exec(host);
  if (!mapped) {
    return host;
  }
  const [high, low] = [parseInt(mapped[1], 16), parseInt(mapped[2], 16)];
  return [high >> 8, high & 0xff, low >> 8, low & 0xff].join(".");
}

// The kernel writes each 32-bit word of an address in this machine's byte order.
function addressOf(hex) {
  const bytes = Buffer.alloc(hex.length / 2);
  for (let i = 0; i < hex.length / 8; i += 1) {
    const word = parseInt(hex.slice(i * 8, i * 8 + 8), 16);
    if (endianness() === "LE") {
      bytes.writeUInt32LE(word, i * 4);
    } else {
      bytes.writeUInt32BE(word, i * 4);
    }
  }
  if (bytes.length === 4) {
    return [...bytes].join(".");
  }
  const groups = [];
  for (let i = 0; i < 16; i += 2) {
    groups.push(bytes.readUInt16BE(i).toString(16));
  }
  return canonical(new URL(`ws://[${groups.join(":")}]/`).hostname);
}

function* listeners(procNet) {
  for (const name of ["tcp", "tcp6"]) {
    let lines;
    try {
      lines = readFileSync(join(procNet, name), "ascii").split("\n").slice(1);
    } catch {
      continue;
    }
    for (const line of lines) {
      const fields = line.trim().split(/\s+/);
      if (fields.length < 8 || parseInt(fields[3], 16) !== TCP_LISTEN) {
        continue;
      }
      const [address, port] = fields[1].split(":");
      yield { address: addressOf(address), port: parseInt(port, 16), uid: Number(fields[7]) };
    }
  }
}

// The uid of the listener a connection to the URL reaches: one bound to exactly its
// address, else a wildcard (0.0.0.0 takes IPv4, :: both); null when nothing listens.
export function listenerOwner(url, procNet = "/proc/net") {
  const address = new URL(url);
  const host = canonical(address.hostname);
  const port = Number(address.port || 80);
  const wildcards = host.startsWith("[") ? ["[::]"] : ["0.0.0.0", "[::]"];
  let wildcard = null;
  for (const l of listeners(procNet)) {
    if (l.port !== port) {
      continue;
    }
    if (l.address === host) {
      return l.uid;
    }
    if (wildcard === null && wildcards.includes(l.address)) {
      wildcard = l.uid;
    }
  }
  return wildcard;
}

function checkListener(url, procNet) {
  const owner = listenerOwner(url, procNet);
  if (owner === null) {
    refuse(`nothing listens on ${url}`);
  }
  if (owner !== euid()) {
    throw new LocalManagerError(`the program listening on ${url} belongs to uid ${owner}, not to ` +
      `this user (uid ${euid()}): the token is not shown to it`);
  }
}

// The ws package, from node_modules or Debian's node-ws (which a Node not from Debian does
// not look for); null without it.
function wsPackage() {
  const require = createRequire(import.meta.url);
  for (const name of ["ws", "/usr/share/nodejs/ws"]) {
    try {
      return require(name);
    } catch {
      // the next place
    }
  }
  return null;
}

// Hands the upgrade request (and the token in it) a socket only once the kernel's table
// shows that the listener this very connection reached is this user's: the check made
// before connecting cannot see a manager that ended and a stranger that took its port in
// between.
class CheckedAgent extends Agent {
  #procNet;

  constructor(procNet) {
    super({ keepAlive: false });
    this.#procNet = procNet;
  }

  createConnection(options, created) {
    const socket = netConnect({ host: options.host, port: options.port });
    socket.once("error", created);
    socket.once("connect", () => {
      socket.off("error", created);
      const host = socket.remoteFamily === "IPv6" ? `[${socket.remoteAddress}]` : socket.remoteAddress;
      const where = `ws://${host}:${socket.remotePort}/`;
      try {
        checkListener(where, this.#procNet);
      } catch (error) {
        socket.destroy();
        created(error);
        return;
      }
      created(null, socket);
    });
    return undefined; // the socket comes through `created`, once checked
  }
}

// A WebSocket for Node: the ws package, its connections checked as they are made; else
// Node's own (version 22, or 20 with --experimental-websocket), checked before connecting.
export function nodeWebSocket(procNet = "/proc/net") {
  const WS = wsPackage();
  if (WS) {
    const agent = new CheckedAgent(procNet);
    return class CheckedWebSocket extends WS {
      constructor(url) {
        super(url, { agent });
      }
    };
  }
  if (typeof globalThis.WebSocket === "function") {
    return globalThis.WebSocket;
  }
  throw new Kv5Error("no WebSocket in this Node: install ws (npm install ws, or Debian's node-ws)");
}

// This user's running manager: its URL, a token function that checks again at every
// connection that the manager runs and that the listener at the URL is this user's before
// reading the token the manager wrote at its last start, and a WebSocket for Node. Throws
// LocalManagerError saying why when the manager cannot be trusted or is not running.
export function localManager(options = {}) {
  const {
    env = process.env,
    procNet = "/proc/net",
    procLocks = "/proc/locks",
    WebSocket = nodeWebSocket(procNet),
  } = options;
  const folder = runtimeFolder(env);
  checkRunning(folder, procLocks);
  const url = readPrivate(folder, "endpoint").split("\n")[0].trim();
  const token = () => {
    checkRunning(folder, procLocks);
    checkListener(url, procNet);
    return readPrivate(folder, "token");
  };
  token(); // refused now rather than at the first connection
  return { url, token, WebSocket };
}
