// The example till: one Korvel5 object on the local manager, driven from a form.
// Everything shown comes from the manager; amounts are typed in hryvnias and sent in
// kopecks, quantities by weight in thousandths, as the register counts them.
import { connect, ConnectionLostError, MemberRefusedError, RpcError } from "../kv5manager.js";

const $ = (id) => document.getElementById(id);
const page = new URLSearchParams(location.search);

let manager = null;
let till = null; // the logged-in Korvel5 object

// --- what the page shows ------------------------------------------------------------

function setStatus(text) {
  $("status").textContent = text;
}

function showMessage(text) {
  $("error").hidden = true;
  $("message").textContent = text;
}

function showError(text) {
  $("error").textContent = text;
  $("error").hidden = false;
  $("message").textContent = "";
}

function enable() {
  const connected = manager !== null && manager.connected;
  $("connect").textContent = connected ? "Disconnect" : "Connect";
  $("log-in").disabled = !connected || till !== null;
  $("log-out").disabled = till === null;
  for (const id of ["print", "x-report", "z-report", "show-document"]) {
    $(id).disabled = till === null;
  }
}

// --- amounts ------------------------------------------------------------------------

// "10,50" or "10.50" hryvnias -> 1050 kopecks; NaN for anything else.
function kopecks(text) {
  const t = text.trim().replace(",", ".");
  return /^\d+(\.\d{0,2})?$/.test(t) ? Math.round(Number(t) * 100) : NaN;
}

function hryvnias(amount) {
  return (amount / 100).toFixed(2);
}

// Pieces are whole counts; goods by weight go in thousandths.
function quantity(text, divisible) {
  const t = text.trim().replace(",", ".");
  if (divisible) {
    return /^\d+(\.\d{0,3})?$/.test(t) ? Math.round(Number(t) * 1000) : NaN;
  }
  return /^\d+$/.test(t) ? Number(t) : NaN;
}

// --- the check form -----------------------------------------------------------------

function addLine(values = {}) {
  const row = $("line-template").content.firstElementChild.cloneNode(true);
  row.querySelector(".name").value = values.name ?? "";
  row.querySelector(".qty").value = values.qty ?? "1";
  row.querySelector(".price").value = values.price ?? "";
  row.querySelector(".remove").addEventListener("click", () => {
    row.remove();
    updateTotal();
  });
  row.addEventListener("input", updateTotal);
  $("lines").tBodies[0].append(row);
  return row;
}

// The lines as the register takes them, or a text saying which one is wrong.
function readLines() {
  const lines = [];
  for (const [index, row] of [...$("lines").tBodies[0].rows].entries()) {
    const divisible = row.querySelector(".divisible").checked;
    const line = {
      name: row.querySelector(".name").value.trim(),
      qty: quantity(row.querySelector(".qty").value, divisible),
      price: kopecks(row.querySelector(".price").value),
      divisible: divisible ? 1 : 0,
      tax: Number(row.querySelector(".tax").value),
    };
    if (!line.name || Number.isNaN(line.qty) || Number.isNaN(line.price)) {
      return { error: `Line ${index + 1}: give the goods, a quantity and a price` };
    }
    lines.push(line);
  }
  return lines.length > 0 ? { lines } : { error: "Add at least one line" };
}

function lineSum(line) {
  return line.divisible ? Math.round((line.price * line.qty) / 1000) : line.price * line.qty;
}

function updateTotal() {
  const { lines } = readLines();
  $("total").value = lines ? hryvnias(lines.reduce((sum, l) => sum + lineSum(l), 0)) : "—";
}

// The four payments in kopecks, null when none is given (the check is then paid in cash,
// exactly), or a text for a payment that is not an amount.
function readPayment() {
  const fields = ["cash", "card", "credit", "packing"];
  if (fields.every((id) => $(id).value.trim() === "")) {
    return { payment: null };
  }
  const payment = fields.map((id) => ($(id).value.trim() === "" ? 0 : kopecks($(id).value)));
  return payment.some(Number.isNaN) ? { error: "A payment is not an amount" } : { payment };
}

// One element a line, indented by depth, so that a document can be read on the page.
function prettyXml(text) {
  let depth = 0;
  return text
    .replace(/>\s*</g, ">\n<")
    .split("\n")
    .map((line) => {
      if (line.startsWith("</")) {
        depth = Math.max(depth - 1, 0);
      }
      const shown = "  ".repeat(depth) + line;
      const opens = /^<[^!?/][^>]*[^/]>$/.test(line) || /^<[^!?/]>$/.test(line);
      if (opens && !/<\/[^>]+>$/.test(line)) {
        depth += 1;
      }
      return shown;
    })
    .join("\n");
}

// --- talking to the register --------------------------------------------------------

// Why the member failed, as the manager gave it with the answer.
function reasonText(member, reason) {
  return `${member}: ${reason.message} (${reason.code})`;
}

// The register's own words for a failure of the member that came without a reason: its
// last error message and code.
async function deviceReason(member, otherwise) {
  if (till.lastReason) {
    return reasonText(member, till.lastReason);
  }
  const message = await till.GetLastErrorMessage().catch(() => "");
  const code = await till.GetLastErrorCode().catch(() => "");
  const device = [message, code && `(${code})`].filter(Boolean).join(" ");
  return `${member}: ${device || otherwise}`;
}

async function describeFailure(error) {
  if (error instanceof MemberRefusedError && error.reason) {
    return reasonText(error.member, error.reason);
  }
  if (error instanceof MemberRefusedError && till !== null) {
    return deviceReason(error.member, error.hrName);
  }
  if (error instanceof RpcError) {
    return `${error.message}`;
  }
  return error.message ?? String(error);
}

// Runs one piece of work with the buttons off, and shows how it ended.
async function run(what, work) {
  for (const id of ["print", "x-report", "z-report", "show-document", "log-in", "log-out"]) {
    $(id).disabled = true;
  }
  setStatus(`${what}…`);
  try {
    showMessage(await work());
  } catch (error) {
    showError(await describeFailure(error));
  } finally {
    setStatus(statusText());
    enable();
  }
}

function statusText() {
  if (manager === null || !manager.connected) {
    return "Not connected";
  }
  return till === null ? `Connected to ${manager.url}` : `Logged in on COM${$("port").value}`;
}

async function printCheck() {
  const { lines, error } = readLines();
  const paid = readPayment();
  if (error || paid.error) {
    throw new Error(error ?? paid.error);
  }
  await till.OpenCheck($("department").value);
  let total;
  try {
    for (const line of lines) {
      await till.FiscalLine(line.name, line.qty, line.price, line.divisible, line.tax, 0, 0);
    }
    total = paid.payment ? await till.CloseCheckEx(...paid.payment) : await till.CloseCheck();
  } catch (failure) {
    // Leave the register ready for the next check; the failure is what the cashier sees.
    const reason = await describeFailure(failure);
    await till.AbortCheck().catch(() => {});
    throw new Error(`${reason} — the check was cancelled`);
  }
  // CloseCheck reports a refused close by a negative sum, not by its status; the answer's
  // reason (lastReason) says why.
  if (total < 0) {
    throw new Error(await deviceReason("CloseCheck", "refused"));
  }
  $("check-result").textContent = await till.GetCheckResult();
  $("xml").textContent = prettyXml(await till.GetCheckResultXML());
  return `Check printed: ${hryvnias(total)}`;
}

async function showDocument() {
  const member = $("document").value;
  const args = member === "GetPrinterConfigXML" ? [1] : [];
  $("xml").textContent = prettyXml(await till[member](...args));
  return `${$("document").selectedOptions[0].text}: read`;
}

// --- connection ---------------------------------------------------------------------

async function connectToManager() {
  try {
    manager = await connect({ url: $("url").value, token: $("token").value });
  } catch (error) {
    // A browser learns nothing about a refused handshake: a manager that is not running
    // and one that does not allow this page's origin look alike.
    if (error instanceof ConnectionLostError) {
      throw new Error(`Cannot reach the manager at ${$("url").value}: is it running, and is ` +
        `${location.origin} in its [Automation] AllowedOrigins?`);
    }
    throw error;
  }
  manager.addEventListener("disconnect", () => {
    till = null;
    setStatus("Connection lost: trying again…");
    enable();
  });
  manager.addEventListener("reconnect", ({ lost }) => {
    const what = lost.length > 0 ? "the manager released this till: log in again" : "";
    showMessage(`Connected again${what ? `; ${what}` : ""}`);
    setStatus(statusText());
    enable();
  });
  manager.addEventListener("close", ({ reason }) => {
    manager = null;
    till = null;
    setStatus("Not connected");
    showError(reason);
    enable();
  });
  return `Connected to ${manager.url}`;
}

async function logIn() {
  const object = await manager.create();
  try {
    await object.Init(Number($("port").value), $("cashier").value, $("password").value, 0,
      "Web till");
  } catch (error) {
    till = object; // so that the register's reason can still be asked
    const reason = await describeFailure(error);
    till = null;
    await object.release().catch(() => {});
    throw new Error(reason);
  }
  // Failures are shown on this page; a message box on the manager's screen would hold
  // the call until someone there answers it.
  await object.SetShowErrorMessages(0);
  till = object;
  return `Logged in: register ${await till.GetPrinterSerialNumber().catch(() => "")}`.trim();
}

async function logOut() {
  const object = till;
  till = null;
  await object.Done();
  await object.release();
  return "Logged out";
}

// --- wiring -------------------------------------------------------------------------

function wire() {
  $("connect-form").addEventListener("submit", (event) => {
    event.preventDefault();
    if (manager !== null) {
      manager.close();
      return;
    }
    run("Connecting", connectToManager);
  });
  $("login-form").addEventListener("submit", (event) => {
    event.preventDefault();
    run("Logging in", logIn);
  });
  $("log-out").addEventListener("click", () => run("Logging out", logOut));
  $("check-form").addEventListener("submit", (event) => {
    event.preventDefault();
    run("Printing", printCheck);
  });
  $("add-line").addEventListener("click", () => addLine().querySelector(".name").focus());
  $("x-report").addEventListener("click", () =>
    run("X report", async () => (await till.XReport(), "X report printed")));
  $("z-report").addEventListener("click", () => {
    if (confirm("The Z report closes the day. Print it?")) {
      run("Z report", async () => (await till.ZReport(), "Z report printed; the day is closed"));
    }
  });
  $("show-document").addEventListener("click", () => run("Reading", showDocument));
}

// A shop links the page with the token and the manager's address in the query, so the
// cashier need not type them: ?token=...&manager=ws://127.0.0.1:17654/
function start() {
  wire();
  addLine({ name: "Хліб", qty: "1", price: "18.50" });
  updateTotal();
  if (page.has("manager")) {
    $("url").value = page.get("manager");
  }
  if (page.has("token")) {
    $("token").value = page.get("token");
    // Not left in the address bar, the history or a bookmark.
    history.replaceState(null, "", location.pathname);
    run("Connecting", connectToManager);
  }
  enable();
}

start();
