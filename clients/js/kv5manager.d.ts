// Types of kv5manager.js. The connection, its options, events and errors are written here;
// the members of the objects are generated from the manager's member table into
// kv5manager-members.d.ts.

import type {
  ApplicationMembers,
  ApplicationProgId,
  Korvel5Members,
  Korvel5ProgId,
} from "./kv5manager-members.js";

export type { ApplicationMembers, ApplicationProgId, Korvel5Members, Korvel5ProgId };

export declare const DEFAULT_URL: string;
export declare const KORVEL5: "KV5Manager.Korvel5";
export declare const APPLICATION: "KV5Manager.Application";
/** This client's version, the project's one. */
export declare const VERSION: string;
/** The oldest manager this client works with; an older one is refused at connect. */
export declare const MINIMUM_MANAGER_VERSION: string;

/** The transport's error codes by name. */
export declare const RpcCodes: Readonly<{
  ParseError: -32700;
  InvalidRequest: -32600;
  MethodNotFound: -32601;
  InvalidParams: -32602;
  UnknownObject: -32001;
  NotAuthorised: -32002;
  OverLimit: -32003;
  TooManyObjects: -32004;
}>;

/** Why a call failed, as the manager sends it with the `invoke` answer. */
export interface Reason {
  /** A stable upper-case mnemonic: HARDPAPER, SOFTNREP, NOCHECKOPEN, LOCKED, ... */
  code: string;
  /** What the cashier would be shown, in the manager's language. */
  message: string;
  /** "device" when the register refused, "manager" when the manager did. */
  source: "device" | "manager";
}

/** A member's answer as `invoke` gives it, without turning a failure into an exception. */
export interface Outcome<T = unknown> {
  hr: number;
  hrName: string;
  value?: T;
  reason?: Reason;
}

/** A text, or a function (sync or async) asked for the token at every connection. */
export type TokenSource = string | (() => string | Promise<string>);

/** The part of the WebSocket API the client uses; a browser's, Node 22's or ws's. */
export interface WebSocketLike {
  readonly readyState: number;
  onopen: ((event: any) => void) | null;
  onmessage: ((event: { data: any }) => void) | null;
  onclose: ((event: { code: number; reason: string }) => void) | null;
  onerror: ((event: any) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

export type WebSocketConstructor = new (url: string) => WebSocketLike;

export interface ConnectOptions {
  /** The manager's address; default ws://127.0.0.1:17654/. */
  url?: string;
  /** The manager's token; a function is asked again at every (re)connection. */
  token?: TokenSource;
  /** A WebSocket constructor where there is no global one (Node before 22: ws). */
  WebSocket?: WebSocketConstructor;
  /** How long the socket may take to open; default 5000 ms. */
  connectTimeoutMs?: number;
  /**
   * How long a call may wait for its answer; default 11 minutes, past the longest
   * LockPrinter. Past it the call rejects with CallTimeoutError and the connection closes.
   */
  callTimeoutMs?: number;
  /** The interface described at connect time; default KV5Manager.Korvel5. */
  progid?: string;
  /** Whether a dropped connection is opened again; default true. */
  reconnect?: boolean;
  /** The waits between attempts, the last repeated; default [250, 500, 1000, 2000, 5000]. */
  reconnectDelaysMs?: number[];
  /**
   * How long a LockPrinter may be under way before calls of other objects on the
   * connection are refused with ConnectionInUseError; default 500 ms.
   */
  lockWaitGraceMs?: number;
}

/** The base of every error of this client. */
export declare class Kv5Error extends Error {}

/** A member whose status is a failure. */
export declare class MemberRefusedError extends Kv5Error {
  member: string;
  hr: number;
  hrName: string;
  /** What the member set, e.g. -1 for a refused line. */
  value: unknown;
  /** The manager's why of this call; null when the answer carried none. */
  reason: Reason | null;
}
/** The name MemberRefusedError had before; the same class. */
export declare const MemberError: typeof MemberRefusedError;
export type MemberError = MemberRefusedError;

/** The transport refused a request. */
export declare class RpcError extends Kv5Error {
  method: string;
  code: number;
  codeName: string;
  data: unknown;
}
/** Arguments the member cannot take: the manager's -32602, or this client's own check. */
export declare class ArgumentRejectedError extends RpcError {}
/** The token or the page's origin was refused. */
export declare class NotAuthorisedError extends RpcError {
  /** 401 or 403 when the upgrade was refused and the WebSocket says so; else null. */
  httpStatus: number | null;
}
/** The connection ended, or never came up, before the answer. */
export declare class ConnectionLostError extends Kv5Error {
  closeCode: number | undefined;
}
/** A call on an object released with an earlier connection. */
export declare class ObjectLostError extends ConnectionLostError {}
/**
 * Another object's LockPrinter is waiting on this connection; the call was not sent, since
 * it would wait behind it. Give each till its own connection.
 */
export declare class ConnectionInUseError extends Kv5Error {
  method: string;
}
/** No answer within callTimeoutMs; the connection was closed with it. */
export declare class CallTimeoutError extends Kv5Error {
  method: string;
  timeoutMs: number;
}
/** A manager older than MINIMUM_MANAGER_VERSION, or one that reports no version. */
export declare class IncompatibleManagerError extends Kv5Error {
  url: string;
  managerVersion: string | null;
  minimumVersion: string;
}

/** Success codes have the top bit clear. */
export declare function succeeded(hr: number): boolean;
/** -1, 0 or 1 as a is older than, the same as or newer than b. */
export declare function compareVersions(a: string, b: string): -1 | 0 | 1;

export declare class Kv5Event extends Event {}
export interface DisconnectEvent extends Event {
  code: number;
  reason: string;
  /** The objects released with that connection. */
  lost: RemoteObject[];
}
export interface ReconnectEvent extends Event {
  /** Every object lost since the connection last stood: create and Init again. */
  lost: RemoteObject[];
}
export interface CloseEvent extends Event {
  code: number;
  reason: string;
  /** Why trying again cannot help, when that is the reason (a manager too old). */
  error: Kv5Error | null;
}
export interface ManagerEventMap {
  disconnect: DisconnectEvent;
  reconnect: ReconnectEvent;
  close: CloseEvent;
}

/** An object on the manager; create() gives one with its interface's members. */
export declare class RemoteObject {
  readonly handle: number;
  readonly progid: string;
  /** Released with its connection or by release(). */
  readonly lost: boolean;
  /**
   * The reason given with the last answer: why a member failed, or why one that answered S_OK
   * gave its failure value (0, -1, an empty text); null when the answer carried none.
   */
  readonly lastReason: Reason | null;
  /** A member by name or dispid, unchecked, resolving with the status instead of throwing. */
  invoke(member: string | number, args?: unknown[], kind?: "call" | "get" | "put"): Promise<Outcome>;
  /** A member by name, unchecked; rejects with MemberRefusedError on a failing status. */
  call(member: string | number, args?: unknown[], kind?: "call" | "get" | "put"): Promise<unknown>;
  /** Gives the object back; the manager detaches it as Done would. */
  release(): Promise<void>;
}

/** A KV5Manager.Korvel5 object: status codes and out values. */
export interface Korvel5 extends RemoteObject, Korvel5Members {
  /**
   * LockPrinter, the action, then UnlockPrinter however the action ends; resolves with what
   * the action gives. A lock not had within timeoutMs (default 10000) rejects with
   * MemberRefusedError (reason LOCKED or LOCKTIMEOUT) and the action does not run.
   */
  withLock<T>(action: (till: Korvel5) => T | Promise<T>, options?: { timeoutMs?: number }): Promise<T>;
}
/** A KV5Manager.Application object: the older interface's plain numbers and texts. */
export interface Application extends RemoteObject, ApplicationMembers {}

/** One connection to a manager. One connection per till. */
export declare class Manager extends EventTarget {
  constructor(options?: ConnectOptions);
  readonly connected: boolean;
  readonly url: string;
  /** The version the manager reported when the connection last came up. */
  readonly managerVersion: string | null;
  /** Opens the connection and reads the member table. */
  open(): Promise<void>;
  /** Ends the connection for good; the manager releases the objects. */
  close(): void;
  /** The member table of an interface, as the manager describes it. */
  describe(progid?: string): Promise<any>;
  create(progid?: Korvel5ProgId): Promise<Korvel5>;
  create(progid: ApplicationProgId): Promise<Application>;
  /** One JSON-RPC request. */
  request(method: string, params?: object): Promise<any>;
  addEventListener<K extends keyof ManagerEventMap>(
    type: K,
    listener: (event: ManagerEventMap[K]) => void,
    options?: boolean | AddEventListenerOptions,
  ): void;
  addEventListener(
    type: string,
    listener: EventListenerOrEventListenerObject | null,
    options?: boolean | AddEventListenerOptions,
  ): void;
}

/** Connects and reads the member table. */
export declare function connect(options?: ConnectOptions): Promise<Manager>;
