// Finding and trusting the local manager: a runtime folder made in a scratch place, its
// lock held by a real flock (the `flock` program) so that /proc/locks is read as it is,
// and the kernel's TCP tables given as small files.
import { test, describe, beforeEach, afterEach } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { chmodSync, chownSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { listenerOwner, localManager, LocalManagerError, nodeWebSocket, runtimeFolder } from "../local-manager.js";
import { connect, Kv5Error } from "../kv5manager.js";

const me = process.geteuid();
const OTHER_UID = 65534;
const HEADER = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
const V6_LOOPBACK = "00000000000000000000000001000000";
const V6_ANY = "00000000000000000000000000000000";

// One row of /proc/net/tcp{,6}: a socket in the state at the address (as the kernel
// writes it) and port, owned by uid.
function row(address, port, uid, state = "0A") {
  const hexPort = port.toString(16).toUpperCase().padStart(4, "0");
  return `   0: ${address}:${hexPort} 00000000:0000 ${state} 00000000:00000000 00:00000000 00000000 ${uid} 0 1 1\n`;
}

let scratch;
let run; // the runtime folder
let procNet;
let holder = null; // the process holding the lock

function tables({ tcp = [], tcp6 = [] }) {
  writeFileSync(join(procNet, "tcp"), HEADER + tcp.join(""));
  writeFileSync(join(procNet, "tcp6"), HEADER + tcp6.join(""));
}

function writePrivate(name, text) {
  writeFileSync(join(run, name), text, { mode: 0o600 });
}

// Holds the lock as the manager does (flock), until the test ends.
function holdLock() {
  return new Promise((resolve, reject) => {
    holder = spawn("flock", ["-x", join(run, "lock"), "sh", "-c", "echo held; exec cat"],
      { stdio: ["pipe", "pipe", "inherit"] });
    const timer = setTimeout(() => reject(new Error("flock did not take the lock within 5 s")), 5000);
    holder.on("error", reject);
    holder.stdout.once("data", () => {
      clearTimeout(timer);
      resolve();
    });
  });
}

function options() {
  return { env: { XDG_RUNTIME_DIR: join(scratch, "xdg") }, procNet, WebSocket: class {} };
}

beforeEach(async () => {
  scratch = mkdtempSync(join(tmpdir(), "kv5-local-"));
  mkdirSync(join(scratch, "xdg"), { mode: 0o700 });
  run = join(scratch, "xdg", "KV5Manager");
  mkdirSync(run, { mode: 0o700 });
  procNet = join(scratch, "net");
  mkdirSync(procNet);
  writePrivate("lock", "");
  writePrivate("endpoint", "ws://127.0.0.1:17654/\nws://[::1]:17654/\n");
  writePrivate("token", "first-token\n");
  tables({ tcp: [row("0100007F", 17654, me)], tcp6: [row(V6_LOOPBACK, 17654, me)] });
  await holdLock();
});

afterEach(async () => {
  if (holder) {
    const ended = new Promise((resolve) => holder.once("exit", resolve));
    holder.stdin.end();
    await ended;
    holder = null;
  }
  rmSync(scratch, { recursive: true, force: true });
});

describe("a trusted manager", () => {
  test("gives its first URL and a token function that reads the token again each time", () => {
    const found = localManager(options());
    assert.equal(found.url, "ws://127.0.0.1:17654/");
    assert.equal(found.token(), "first-token");
    writePrivate("token", "after-restart\n");
    assert.equal(found.token(), "after-restart");
  });

  test("a manager that ends after being found gives no token", async () => {
    const found = localManager(options());
    const ended = new Promise((resolve) => holder.once("exit", resolve));
    holder.stdin.end();
    await ended;
    holder = null;
    assert.throws(() => found.token(), /no manager holds .*lock: the files beside it are stale/);
  });
});

// Each case spoils one thing the manager's files or socket must be.
const refusals = [
  { name: "no runtime folder", spoil: () => rmSync(run, { recursive: true }), says: /KV5Manager is missing/ },
  { name: "a folder open to others", spoil: () => chmodSync(run, 0o755), says: /KV5Manager is open to other users \(mode 0755\)/ },
  { name: "a folder of another account", spoil: () => chownSync(run, OTHER_UID, OTHER_UID),
    says: new RegExp(`KV5Manager belongs to uid ${OTHER_UID}, not to this user`) },
  { name: "a token file open to others", spoil: () => chmodSync(join(run, "token"), 0o644), says: /token is open to other users \(mode 0644\)/ },
  { name: "a token file that is a link", spoil: () => {
    rmSync(join(run, "token"));
    writeFileSync(join(scratch, "elsewhere"), "x", { mode: 0o600 });
    symlinkSync(join(scratch, "elsewhere"), join(run, "token"));
  }, says: /token is a symbolic link, not a regular file/ },
  { name: "an empty token", spoil: () => writePrivate("token", "\n"), says: /token is empty/ },
  { name: "an endpoint of another account", spoil: () => chownSync(join(run, "endpoint"), OTHER_UID, OTHER_UID),
    says: /endpoint belongs to uid 65534/ },
  { name: "nothing listening at the URL", spoil: () => tables({ tcp: [row("0100007F", 17655, me)] }),
    says: /nothing listens on ws:\/\/127.0.0.1:17654\// },
  { name: "the URL's listener of another account", spoil: () => tables({ tcp: [row("0100007F", 17654, OTHER_UID)] }),
    says: /the program listening on ws:\/\/127.0.0.1:17654\/ belongs to uid 65534, not to this user/ },
  { name: "a listener that is not listening", spoil: () => tables({ tcp: [row("0100007F", 17654, me, "01")] }),
    says: /nothing listens/ },
];

describe("refused", () => {
  for (const { name, spoil, says } of refusals) {
    test(name, () => {
      spoil();
      assert.throws(() => localManager(options()),
        (e) => e instanceof LocalManagerError && e instanceof Kv5Error && says.test(e.message));
    });
  }

  test("a lock nobody holds: the files are stale", async () => {
    const ended = new Promise((resolve) => holder.once("exit", resolve));
    holder.stdin.end();
    await ended;
    holder = null;
    assert.throws(() => localManager(options()), /the files beside it are stale/);
  });
});

describe("the listener's owner", () => {
  const cases = [
    { name: "exact IPv4", tcp: [row("0100007F", 80, 1000)], url: "ws://127.0.0.1:80/", owner: 1000 },
    { name: "the IPv4 wildcard", tcp: [row("00000000", 80, 1001)], url: "ws://127.0.0.1:80/", owner: 1001 },
    { name: "the IPv6 wildcard takes IPv4 too", tcp6: [row(V6_ANY, 80, 1002)], url: "ws://127.0.0.1:80/", owner: 1002 },
    { name: "exact IPv6", tcp6: [row(V6_LOOPBACK, 80, 1003)], url: "ws://[::1]:80/", owner: 1003 },
    { name: "the IPv4 wildcard does not take IPv6", tcp: [row("00000000", 80, 1004)], url: "ws://[::1]:80/", owner: null },
    { name: "an exact listener beats a wildcard", tcp: [row("00000000", 80, 1005), row("0100007F", 80, 1006)],
      url: "ws://127.0.0.1:80/", owner: 1006 },
    { name: "IPv4 mapped into IPv6", tcp6: [row("0000000000000000FFFF00000100007F", 80, 1007)],
      url: "ws://127.0.0.1:80/", owner: 1007 },
    { name: "another port", tcp: [row("0100007F", 81, 1008)], url: "ws://127.0.0.1:80/", owner: null },
  ];
  for (const { name, tcp = [], tcp6 = [], url, owner } of cases) {
    test(name, () => {
      tables({ tcp, tcp6 });
      assert.equal(listenerOwner(url, procNet), owner);
    });
  }
});

describe("the runtime folder", () => {
  test("is in XDG_RUNTIME_DIR when that is absolute", () => {
    assert.equal(runtimeFolder({ XDG_RUNTIME_DIR: "/run/user/1000" }), "/run/user/1000/KV5Manager");
  });

  test("is /tmp/KV5Manager-<euid> without it, or in the cache when another account has that", () => {
    const shared = `/tmp/KV5Manager-${me}`;
    const env = { XDG_RUNTIME_DIR: "relative", XDG_CACHE_HOME: join(scratch, "cache") };
    try {
      mkdirSync(shared, { mode: 0o700 });
    } catch (error) {
      // One in use (a manager of this account runs without XDG_RUNTIME_DIR) is left alone.
      assert.equal(error.code, "EEXIST");
      assert.equal(runtimeFolder(env), shared);
      return;
    }
    try {
      assert.equal(runtimeFolder(env), shared);
      chownSync(shared, OTHER_UID, OTHER_UID);
      assert.match(runtimeFolder(env), new RegExp(`^${join(scratch, "cache")}/KV5Manager/run-`));
    } finally {
      rmSync(shared, { recursive: true });
    }
  });
});

// Node's WebSocket from nodeWebSocket() against a listener that only records what reaches
// it: the upgrade, and the token in it, may go only to a listener the table gives to this
// user, as seen from the connection itself.
describe("the connection's own check", () => {
  let server;
  let received;
  let port;

  beforeEach(async () => {
    received = "";
    server = createServer((socket) => {
      socket.on("data", (data) => {
        received += data.toString();
        socket.destroy();
      });
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    port = server.address().port;
  });

  afterEach(() => new Promise((resolve) => server.close(resolve)));

  const owners = [
    { name: "a listener of another account gets nothing", uid: OTHER_UID,
      check: (error) => error instanceof LocalManagerError &&
        /belongs to uid 65534/.test(error.message) && received === "" },
    { name: "this user's listener gets the upgrade with the token", uid: me,
      check: () => /^GET \/\?token=secret HTTP\/1.1/.test(received) },
  ];
  for (const { name, uid, check } of owners) {
    test(name, async () => {
      tables({ tcp: [row("0100007F", port, uid)] });
      const refused = await connect({
        url: `ws://127.0.0.1:${port}/`, token: "secret", WebSocket: nodeWebSocket(procNet),
        reconnect: false, connectTimeoutMs: 5000,
      }).then(() => null, (error) => error);
      assert.ok(refused, "no manager answers here, so the connect must fail");
      assert.ok(check(refused), `${refused.message}; the listener received ${JSON.stringify(received)}`);
    });
  }
});
