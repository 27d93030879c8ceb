// The JavaScript client reports the project's one version: the module's VERSION and the
// package's version are the file VERSION's. Run as `node version_check.mjs VERSION_FILE`.
import { readFileSync } from "node:fs";
import { VERSION } from "../../../clients/js/kv5manager.js";

const wanted = readFileSync(process.argv[2], "utf8").trim();
const pkg = JSON.parse(readFileSync(new URL("../../../clients/js/package.json", import.meta.url), "utf8"));
const found = { "kv5manager.js VERSION": VERSION, "package.json version": pkg.version };
const wrong = Object.entries(found).filter(([, v]) => v !== wanted);
for (const [where, v] of wrong) {
  console.error(`FAILED: ${where} is ${v}, VERSION is ${wanted}`);
}
process.exit(wrong.length === 0 ? 0 : 1);
