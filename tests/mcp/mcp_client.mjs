// Drives vellinor-cli --mcp with the official TypeScript SDK's client over stdio, against
// the local storefront and registry: initialize, list the tools, call each tool, and the
// errors an assistant gets. Then a raw session checks that standard output holds nothing
// but JSON-RPC messages, one a line.
//   node mcp_client.mjs   (VELLINOR_CLI, VELLINOR_MCP_ARGS as JSON, and the environment)
import { spawn } from "node:child_process";
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { LATEST_PROTOCOL_VERSION } from "@modelcontextprotocol/sdk/types.js";

const program = process.env.VELLINOR_CLI;
const args = ["--mcp", ...JSON.parse(process.env.VELLINOR_MCP_ARGS)];
let failures = 0;

async function step(name, body) {
  try {
    await body();
    console.log(`PASS: ${name}`);
  } catch (error) {
    failures++;
    console.log(`FAIL: ${name}: ${error.stack || error}`);
  }
}

const transport = new StdioClientTransport({ command: program, args, env: process.env, stderr: "inherit" });
const client = new Client({ name: "vellinor-test", version: "1.0.0" });

await step("initialize", async () => {
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, "vellinor");
  assert.ok(client.getServerCapabilities().tools, "the server offers tools");
  assert.ok(client.getInstructions().length > 0, "the server says what it is for");
});

await step("tools/list", async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name).sort(),
                   ["check_domains", "generate_names", "search_domain", "watch_add", "watch_list"]);
  for (const tool of tools) {
    assert.ok(tool.description.length > 80, `${tool.name} says what it does`);
    assert.equal(tool.inputSchema.type, "object");
    assert.equal(tool.outputSchema.type, "object");
  }
});

await step("search_domain: rows with prices", async () => {
  const result = await client.callTool({ name: "search_domain", arguments: { name: "fastcars2009", currency: "EUR" } });
  assert.ok(!result.isError, JSON.stringify(result.content));
  const answer = result.structuredContent;
  assert.equal(answer.name, "fastcars2009");
  assert.equal(answer.currency, "EUR");
  assert.equal(answer.status, "complete");
  assert.ok(answer.results.length > 0, "some results");
  const priced = answer.results.filter((r) => r.price !== null);
  assert.ok(priced.length > 0, "some results have prices");
  assert.ok(priced.every((r) => /^[0-9]+(\.[0-9]+)?$/.test(r.price) && r.domain.length > 0));
  assert.match(result.content[0].text, /results for fastcars2009 in EUR/);
});

await step("search_domain with the registry check", async () => {
  const result = await client.callTool({ name: "search_domain", arguments: { name: "fastcars2009", check_registry: true } });
  assert.ok(!result.isError, JSON.stringify(result.content));
  assert.ok(Array.isArray(result.structuredContent.registry), "the verdicts come beside the rows");
});

await step("check_domains: verdicts with the record", async () => {
  const result = await client.callTool({ name: "check_domains", arguments: { domains: ["vellinorcheck.com", "VellinorCheck.net", "vellinorcheck.com"] } });
  assert.ok(!result.isError, JSON.stringify(result.content));
  const records = result.structuredContent.registry;
  assert.deepEqual(records.map((r) => r.domain), ["vellinorcheck.com", "vellinorcheck.net"]);
  assert.equal(records[0].verdict, "registered");
  assert.equal(records[1].verdict, "not registered");
  assert.ok("expires" in records[0] && "status" in records[0] && "source" in records[0]);
  assert.match(result.content[0].text, /^vellinorcheck\.com - registered/);
});

await step("generate_names: names from patterns and hacks", async () => {
  const result = await client.callTool({ name: "generate_names", arguments: {
    patterns: ["fast{a-c}", "x{a-b}-?"], hacks: ["vellinorio"], extensions: ["com", ".IO", "com"] } });
  assert.ok(!result.isError, JSON.stringify(result.content));
  const answer = result.structuredContent;
  assert.deepEqual(answer.names, ["fasta.com", "fasta.io", "fastb.com", "fastb.io", "fastc.com", "fastc.io",
                                  "xa.com", "xa.io", "xb.com", "xb.io", "vellinor.io"]);
  assert.equal(answer.count, 11);
  assert.equal(answer.left_out, 2, "xa- and xb- break the name rules");
  assert.ok(!("registry" in answer), "nothing is checked unless asked");
  assert.match(result.content[0].text, /^11 domains: fasta\.com, fasta\.io/);
  assert.match(result.content[0].text, /2 made names were left out by the name rules, the first "xa-"/);
});

await step("generate_names: the check gives check_domains' verdicts", async () => {
  const result = await client.callTool({ name: "generate_names", arguments: {
    patterns: ["vgen{0-1}"], extensions: ["com", "net"], check_registry: true } });
  assert.ok(!result.isError, JSON.stringify(result.content));
  const answer = result.structuredContent;
  assert.deepEqual(answer.names, ["vgen0.com", "vgen0.net", "vgen1.com", "vgen1.net"]);
  assert.deepEqual(answer.registry.map((r) => [r.domain, r.verdict]),
                   [["vgen0.com", "registered"], ["vgen0.net", "not registered"],
                    ["vgen1.com", "registered"], ["vgen1.net", "not registered"]]);
  assert.equal(answer.asked, 4);
  assert.equal(answer.settled_by_zones, 0);
  const checked = await client.callTool({ name: "check_domains", arguments: { domains: ["vgen0.com"] } });
  assert.deepEqual(Object.keys(answer.registry[0]).sort(), Object.keys(checked.structuredContent.registry[0]).sort(),
                   "the same fields as check_domains");
  assert.match(result.content[0].text, /^4 domains checked: 2 not registered, 2 registered, 0 unknown/);
  assert.match(result.content[0].text, /Not registered: vgen0\.net, vgen1\.net/);
});

await step("generate_names: the zones held settle what they list", async () => {
  const result = await client.callTool({ name: "generate_names", arguments: {
    patterns: ["vgen{zone,free}"], extensions: ["net"], check_registry: true } });
  assert.ok(!result.isError, JSON.stringify(result.content));
  const answer = result.structuredContent;
  assert.deepEqual(answer.registry.map((r) => [r.domain, r.verdict, r.source]),
                   [["vgenzone.net", "registered", "zone"], ["vgenfree.net", "not registered", "rdap"]]);
  assert.equal(answer.settled_by_zones, 1);
  assert.equal(answer.asked, 1);
  assert.match(answer.zones, /^net \(2026-12-19\)/);
  assert.match(result.content[0].text, /The zones held \(net \(2026-12-19\)\) settled 1; 1 were asked/);
});

await step("generate_names: count_only counts beyond the bound", async () => {
  const result = await client.callTool({ name: "generate_names", arguments: { patterns: ["{a-z}{6}"], extensions: ["com", "net"], count_only: true } });
  assert.ok(!result.isError, JSON.stringify(result.content));
  assert.equal(result.structuredContent.count, 2 * 26 ** 6);
  assert.deepEqual(result.structuredContent.names, []);
  assert.match(result.content[0].text, /617,831,552 domains/);
  const huge = await client.callTool({ name: "generate_names", arguments: { patterns: ["{a-z}{63}"], count_only: true } });
  assert.equal(huge.structuredContent.count, null, "past what a JSON number holds exactly");
  assert.match(huge.structuredContent.count_text, /^more than 18,446,744,073,709,551,615$/);
});

await step("watch_add and watch_list", async () => {
  let result = await client.callTool({ name: "watch_add", arguments: { names: ["vellinorcheck.com"] } });
  assert.ok(!result.isError, JSON.stringify(result.content));
  assert.deepEqual(result.structuredContent.added, ["vellinorcheck.com"]);
  result = await client.callTool({ name: "watch_add", arguments: { names: ["vellinorcheck.com"] } });
  assert.deepEqual(result.structuredContent.already_watched, ["vellinorcheck.com"]);
  result = await client.callTool({ name: "watch_list", arguments: {} });
  assert.ok(!result.isError, JSON.stringify(result.content));
  assert.deepEqual(result.structuredContent.names.map((n) => n.name), ["vellinorcheck.com"]);
  assert.match(result.content[0].text, /vellinorcheck\.com/);
});

await step("errors are tool errors in plain words", async () => {
  const cases = [
    ["search_domain", { name: "ab" }, /at least 3 characters/],
    ["search_domain", { name: "fastcars", currency: "XYZ" }, /USD, CAD, AUD, EUR or GBP/],
    ["check_domains", { domains: ["nodot"] }, /give it with its extension/],
    ["check_domains", { domains: [] }, /one or more/],
    ["watch_add", { names: ["bad name.com"] }, /.+/],
    ["generate_names", {}, /one or more patterns/],
    ["generate_names", { patterns: ["fast{a-z"] }, /"fast\{a-z" cannot be read at character 5: the brace opened here is not closed/],
    ["generate_names", { patterns: ["{a-z}{6}"], extensions: ["com"] }, /308,915,776 domains, more than the 100,000/],
    ["generate_names", { patterns: ["{file:/etc/hostname}"] }, /at character 1: \{file:PATH\} is not taken here/],
    ["generate_names", { patterns: ["fast"], extensions: ["c om"] }, /"c om" is no extension/],
    ["generate_names", { hacks: ["no way"] }, /letters, digits and hyphens; "no way" is not/],
    ["generate_names", { patterns: ["-{a-b}"] }, /None of the 2 made names passes the name rules; the first "-a"/],
  ];
  for (const [name, args, words] of cases) {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, true, `${name} ${JSON.stringify(args)} is refused`);
    assert.match(result.content[0].text, words);
  }
  await assert.rejects(client.callTool({ name: "no_such_tool", arguments: {} }), /no_such_tool/);
});

await client.close();

// The raw wire: every line on standard output is one JSON-RPC message, and a broken line
// gets an error, not silence or noise.
await step("standard output holds protocol messages only", async () => {
  const server = spawn(program, args, { env: process.env, stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  server.stdout.on("data", (chunk) => { out += chunk; });
  const ended = new Promise((resolve) => server.on("close", resolve));
  const send = (message) => server.stdin.write(JSON.stringify(message) + "\n");
  send({ jsonrpc: "2.0", id: 1, method: "initialize", params: { protocolVersion: LATEST_PROTOCOL_VERSION, capabilities: {}, clientInfo: { name: "raw", version: "1" } } });
  send({ jsonrpc: "2.0", method: "notifications/initialized" });
  server.stdin.write("this is not json\n");
  // A message past the bound is refused whole; the next line is read as ever.
  server.stdin.write(`{"jsonrpc": "2.0", "id": 9, "method": "ping", "params": {"pad": "${"x".repeat(5 * 1024 * 1024)}"}}\n`);
  send({ jsonrpc: "2.0", id: "two", method: "no/such/method" });
  send({ jsonrpc: "2.0", id: 3, method: "ping" });
  server.stdin.end();
  assert.equal(await ended, 0, "the server ends with status 0 when its input ends");
  const lines = out.split("\n");
  assert.equal(lines.pop(), "", "the last message ends its line");
  const messages = lines.map((line) => JSON.parse(line));
  assert.ok(messages.every((m) => m.jsonrpc === "2.0"));
  assert.equal(messages.length, 5);
  assert.equal(messages[0].result.protocolVersion, LATEST_PROTOCOL_VERSION);
  assert.equal(messages[1].error.code, -32700);
  assert.equal(messages[2].error.code, -32600);
  assert.match(messages[2].error.message, /too long/);
  assert.equal(messages[3].id, "two");
  assert.equal(messages[3].error.code, -32601);
  assert.deepEqual(messages[4], { jsonrpc: "2.0", id: 3, result: {} });
});

// A cancelled call stops and gets no answer; the server goes on answering, and ends once
// its input has ended, since no call runs any more.
await step("a cancelled call gets no answer", async () => {
  const slowArgs = args.map((a, i) => (args[i - 1] === "--storefront" ? process.env.VELLINOR_SLOW_STOREFRONT : a));
  const server = spawn(program, slowArgs, { env: process.env, stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  server.stdout.on("data", (chunk) => { out += chunk; });
  const ended = new Promise((resolve) => server.on("close", resolve));
  const send = (message) => server.stdin.write(JSON.stringify(message) + "\n");
  send({ jsonrpc: "2.0", id: 10, method: "tools/call", params: { name: "search_domain", arguments: { name: "fastcars" } } });
  send({ jsonrpc: "2.0", method: "notifications/cancelled", params: { requestId: 10, reason: "the person changed their mind" } });
  send({ jsonrpc: "2.0", id: 11, method: "ping" });
  server.stdin.end();
  assert.equal(await ended, 0);
  assert.deepEqual(out.split("\n").filter((l) => l).map((l) => JSON.parse(l)), [{ jsonrpc: "2.0", id: 11, result: {} }]);
});

// Progress comes before the answer, on the raw wire: the SDK's client hands notifications
// on a turn later than the answer, so the last may find its call gone.
await step("a generate_names check tells its progress", async () => {
  const server = spawn(program, args, { env: process.env, stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  server.stdout.on("data", (chunk) => { out += chunk; });
  const ended = new Promise((resolve) => server.on("close", resolve));
  server.stdin.write(JSON.stringify({ jsonrpc: "2.0", id: 30, method: "tools/call", params: {
    _meta: { progressToken: "p30" }, name: "generate_names",
    arguments: { patterns: ["vgen{0-1}"], extensions: ["com", "net"], check_registry: true } } }) + "\n");
  server.stdin.end();
  assert.equal(await ended, 0);
  const messages = out.split("\n").filter((l) => l).map((l) => JSON.parse(l));
  const answer = messages.pop();
  assert.equal(answer.id, 30);
  assert.equal(answer.result.isError, false);
  assert.deepEqual(messages.map((m) => [m.method, m.params.progressToken, m.params.progress, m.params.total]),
                   [["notifications/progress", "p30", 2, 4], ["notifications/progress", "p30", 4, 4]]);
  assert.equal(messages[1].params.message, "4 of 4 domains checked");
});

// A check of many made names, cancelled at once, stops the same way.
await step("a cancelled generate_names check gets no answer", async () => {
  const server = spawn(program, args, { env: process.env, stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  server.stdout.on("data", (chunk) => { out += chunk; });
  const ended = new Promise((resolve) => server.on("close", resolve));
  const send = (message) => server.stdin.write(JSON.stringify(message) + "\n");
  send({ jsonrpc: "2.0", id: 20, method: "tools/call", params: { name: "generate_names", arguments: {
    patterns: ["vcancel{0-9}{3}"], extensions: ["com", "net"], check_registry: true } } });
  send({ jsonrpc: "2.0", method: "notifications/cancelled", params: { requestId: 20, reason: "enough" } });
  send({ jsonrpc: "2.0", id: 21, method: "ping" });
  server.stdin.end();
  assert.equal(await ended, 0);
  assert.deepEqual(out.split("\n").filter((l) => l).map((l) => JSON.parse(l)), [{ jsonrpc: "2.0", id: 21, result: {} }]);
});

process.exit(failures === 0 ? 0 : 1);
