// Types of local-manager.js: finding this user's KV5ManagerPlus from Node.

import type { Kv5Error, WebSocketConstructor } from "./kv5manager.js";

/** Why the local manager cannot be used: not running, or its files or socket not this user's. */
export declare class LocalManagerError extends Kv5Error {}

/** What connect() and new Manager() take to reach this user's manager. */
export interface LocalManager {
  /** The first URL the manager advertises in its runtime folder. */
  url: string;
  /** Checks again that the manager runs and its listener is this user's, then reads the token. */
  token: () => string;
  /** The ws package's, checking each connection's listener; else Node's own. */
  WebSocket: WebSocketConstructor;
}

export interface LocalManagerOptions {
  /** The environment the runtime folder is found from; default process.env. */
  env?: Record<string, string | undefined>;
  /** Where the kernel's tcp and tcp6 tables are; default /proc/net. */
  procNet?: string;
  /** The kernel's table of file locks; default /proc/locks. */
  procLocks?: string;
  WebSocket?: WebSocketConstructor;
}

/** This user's running manager; throws LocalManagerError saying why it cannot be used. */
export declare function localManager(options?: LocalManagerOptions): LocalManager;
/** The manager's runtime folder, found as the manager finds it. */
export declare function runtimeFolder(env?: Record<string, string | undefined>): string;
/** The uid of the socket listening where the URL leads, or null when none listens. */
export declare function listenerOwner(url: string, procNet?: string): number | null;
/**
 * A WebSocket constructor for Node: ws, sending the upgrade only on a connection whose
 * listener the kernel's tables (in procNet) give to this user; else Node's own.
 */
export declare function nodeWebSocket(procNet?: string): WebSocketConstructor;
