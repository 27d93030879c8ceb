#!/usr/bin/env node
// A whole sale from Node, as a point-of-sale program makes one: find this user's manager,
// log in, take the register for the check, sell three lines (one by weight, two tax
// rates, one with a discount), take the payment in card and cash, show the check's
// numbers, print an X report, give the register back and log out.
//
//   node sale.mjs --port 3
//
// A refusal of the register (out of paper, the key in the wrong place, ...) is shown with
// the manager's reason; the check it interrupts is cancelled, and the program gives the
// register back and ends with status 1. Status 2: it could not start (no manager, wrong
// arguments).

import { parseArgs } from "node:util";

import { connect, Kv5Error, MemberRefusedError } from "../kv5manager.js";
import { localManager } from "../local-manager.js";

const CASHIER = "Іванова";
const PASSWORD = "0000000000";

// Quantities are pieces, or thousandths (grams) for goods sold by weight; money is kopecks.
// Tax1Index names the register's programmed rates from 1: 1 is rate А, 2 rate Б.
const LINES = [
  { name: "Молоко 2,5%", qty: 2, price: 3150, byWeight: 0, tax: 1 },
  { name: "Сир твердий", qty: 350, price: 24000, byWeight: 1, tax: 2 }, // 0.350 kg at 240.00/kg
  { name: "Кава мелена", qty: 1, price: 18990, byWeight: 0, tax: 1, discount: { name: "Знижка 10%", value: 1899 } },
];
const CARD = 20000; // the customer pays 200.00 by card and the rest in cash

// GetCheckResult's nine numbers, in the order it gives them.
const CHECK_RESULT_FIELDS = [
  ["checkNumber", "check number", false],
  ["total", "total", true],
  ["onSaleTaxes", "on-sale taxes", true],
  ["includedTaxes", "included taxes", true],
  ["winningsTaxes", "winnings taxes", true],
  ["returnTotal", "return total", true],
  ["returnOnSaleTaxes", "return on-sale taxes", true],
  ["returnIncludedTaxes", "return included taxes", true],
  ["returnWinningsTaxes", "return winnings taxes", true],
];

// GetPrinterKeyPosition's answers.
const KEY = { 1: "R", 2: "X", 3: "Z", 4: "P", 0: "off" };
const KEY_R = 1;
const KEY_X = 2;

function hryvnias(kopecks) {
  return (kopecks / 100).toFixed(2);
}

function say(text) {
  console.log(text);
}

// The check's result by name: {checkNumber, total, ...}, sums in kopecks.
function checkResult(text) {
  const numbers = text.split(";").map(Number);
  return Object.fromEntries(CHECK_RESULT_FIELDS.map(([name], i) => [name, numbers[i]]));
}

// Waits for the cashier to turn the key: a register with a key takes checks only at R and
// the X report only at X. (A Korvel-7 has no key: the manager switches its mode itself,
// and it answers the position the mode stands for.)
async function keyAt(till, wanted, boundMs) {
  let position = await till.GetPrinterKeyPosition();
  if (position === wanted) {
    return;
  }
  say(`Turn the register's key to ${KEY[wanted]} (it stands at ${KEY[position] ?? position})…`);
  const until = Date.now() + boundMs;
  while (position !== wanted) {
    if (Date.now() > until) {
      throw new Kv5Error(`the key was not turned to ${KEY[wanted]} within ${boundMs / 1000} s`);
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
    position = await till.GetPrinterKeyPosition();
  }
  say(`The key is at ${KEY[wanted]}.`);
}

async function sell(till) {
  await till.OpenCheck("Відділ 1");
  for (const line of LINES) {
    const { name, qty, price, byWeight, tax, discount } = line;
    const sum = discount
      ? await till.FiscalLineEx(name, qty, price, byWeight, tax, 0, 0, 0, discount.name, discount.value)
      : await till.FiscalLine(name, qty, price, byWeight, tax, 0, 0);
    if (sum <= 0) {
      // Refused by the manager's own checks (S_OK and 0): it cancelled the check already.
      throw new Kv5Error(`${name}: ${till.lastReason?.code} ${till.lastReason?.message}`);
    }
    say(`  ${name}: ${hryvnias(sum)}${discount ? ` (${discount.name} −${hryvnias(discount.value)})` : ""}`);
  }
  const due = (await till.GetCheckSum()) + (await till.GetCheckOnSaleTaxes());
  say(`Due: ${hryvnias(due)}; card ${hryvnias(CARD)}, cash ${hryvnias(due - CARD)}`);
  // Cash, card, credit, packing. A close the register refuses is S_OK with a negative sum.
  const closed = await till.CloseCheckEx(due - CARD, CARD, 0, 0);
  if (closed < 0) {
    throw new Kv5Error(`the check was not closed: ${till.lastReason?.code} ${till.lastReason?.message}`);
  }
  const result = checkResult(await till.GetCheckResult());
  say("Check:");
  for (const [name, label, money] of CHECK_RESULT_FIELDS) {
    say(`  ${label}: ${money ? hryvnias(result[name]) : result[name]}`);
  }
  return result;
}

// A refused step leaves no check half done: the open check is cancelled, and what the
// manager said is shown.
async function cancelled(till, error) {
  const why = error instanceof MemberRefusedError && error.reason
    ? `${error.member} refused: ${error.reason.code} (${error.reason.source}) ${error.reason.message}`
    : error.message;
  say(why);
  try {
    await till.AbortCheck();
    say("The check was cancelled.");
  } catch (abort) {
    say(`No check to cancel (${abort.reason?.code ?? abort.message}).`);
  }
}

async function main() {
  const { values } = parseArgs({
    options: {
      port: { type: "string" },
      "key-wait": { type: "string", default: "120" },
    },
  });
  const port = Number(values.port);
  if (!Number.isInteger(port) || port < 1) {
    console.error("usage: node sale.mjs --port N [--key-wait SECONDS]");
    return 2;
  }
  const keyWaitMs = Number(values["key-wait"]) * 1000;

  let manager;
  try {
    manager = await connect(localManager());
  } catch (error) {
    console.error(`Cannot reach KV5ManagerPlus: ${error.message}`);
    return 2;
  }
  say(`Connected to KV5ManagerPlus ${manager.managerVersion} at ${manager.url}`);
  const till = await manager.create();
  let status = 0;
  try {
    await till.SetShowErrorMessages(0); // failures come to this program, not to a box
    await till.Init(port, CASHIER, PASSWORD, 0, "sale.mjs");
    say(`Logged in on COM${port} as ${CASHIER}`);
    // Other programs on this register may read while we hold it, but print nothing.
    await till.withLock(async () => {
      await keyAt(till, KEY_R, keyWaitMs);
      say("Selling:");
      try {
        await sell(till);
      } catch (error) {
        await cancelled(till, error);
        status = 1;
        return;
      }
      // The X report (the day's totals, nothing closed) needs the key at X.
      await keyAt(till, KEY_X, keyWaitMs);
      await till.XReport();
      say("X report printed.");
    }, { timeoutMs: 10000 });
  } catch (error) {
    const reason = error instanceof MemberRefusedError && error.reason;
    say(reason ? `${error.member} refused: ${reason.code} ${reason.message}` : error.message);
    status = 1;
  } finally {
    await till.Done().catch(() => {});
    await till.release().catch(() => {});
    manager.close();
  }
  say(status === 0 ? "Done." : "Ended after a refusal.");
  return status;
}

process.exitCode = await main();
