// Drives `kalmorith-taxmirlon mcp --serve` through the official MCP TypeScript SDK's stdio
// client: the handshake, the tool list, every tool on its built-in data and on files, bad
// files, paths that lead outside the root, and an unknown tool. Every structuredContent is
// checked against its tool's outputSchema with Ajv (the SDK checks it too).
//
//   node client_test.mjs PROGRAM TESTDATA
// PROGRAM is the executable, TESTDATA the folder of fixture files (src/main/testdata); the
// root the server gets is a copy of it in a temporary folder, with a symbolic link out made
// there at run time.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import Ajv from 'ajv';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [program, testdata] = process.argv.slice(2);
assert.ok(program && testdata, 'usage: node client_test.mjs PROGRAM TESTDATA');

const base = fs.mkdtempSync(path.join(os.tmpdir(), 'kt-mcp-'));
const root = path.join(base, 'root');
const outside = path.join(base, 'outside');
fs.cpSync(testdata, root, { recursive: true });
fs.mkdirSync(outside);
fs.copyFileSync(path.join(testdata, 'books', 'tb_balanced.csv'), path.join(outside, 'tb.csv'));
fs.symlinkSync(path.join(outside, 'tb.csv'), path.join(root, 'link_out.csv'));

const ajv = new Ajv({ strict: false });
let client;
let tools;

before(async () => {
  client = new Client({ name: 'kalmorith-taxmirlon-test', version: '1.0.0' });
  const transport = new StdioClientTransport({
    command: program,
    args: ['mcp', '--serve', '--root', root],
    stderr: 'pipe',
  });
  await client.connect(transport);
  tools = new Map((await client.listTools()).tools.map((tool) => [tool.name, tool]));
});

after(async () => {
  await client?.close();
  fs.rmSync(base, { recursive: true, force: true });
});

// Calls a tool and, when it succeeds, checks structuredContent against the outputSchema.
async function call(name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  if (!result.isError) {
    const validate = ajv.compile(tools.get(name).outputSchema);
    assert.ok(validate(result.structuredContent), JSON.stringify(validate.errors));
    assert.equal(result.content[0].type, 'text');
  }
  return result;
}

function errorText(result) {
  assert.equal(result.isError, true, JSON.stringify(result));
  assert.equal(result.structuredContent, undefined);
  return result.content.map((block) => block.text).join('\n');
}

test('the handshake names the server and the version', () => {
  assert.equal(client.getServerVersion().name, 'kalmorith_taxmirlon_mcp');
  assert.deepEqual(client.getServerCapabilities().tools, {});
  assert.match(client.getInstructions(), /root folder/);
});

test('the six tools, in the order of the announcement, with schemas', () => {
  assert.deepEqual([...tools.keys()], ['status', 'reconcile_2b', 'audit_supplier_itc',
    'reconcile_brs', 'audit_financial_statements', 'package_returns']);
  for (const tool of tools.values()) {
    assert.ok(tool.title && tool.description, tool.name);
    assert.equal(tool.inputSchema.type, 'object');
    assert.equal(tool.outputSchema.type, 'object');
    ajv.compile(tool.inputSchema);
  }
  const reconcile = tools.get('reconcile_2b').inputSchema.properties;
  assert.deepEqual(reconcile.match_numbers.enum, ['exact', 'loose']);
  assert.equal(reconcile.match_numbers.default, 'exact');
  assert.equal(reconcile.gstr2b.type, 'array');
  assert.equal(tools.get('audit_supplier_itc').inputSchema.properties.supplier_gstin.default,
    '07ROGUE9999Z1Z0');
});

test('every tool runs on its built-in data', async () => {
  for (const name of tools.keys()) {
    const result = await call(name);
    assert.notEqual(result.isError, true, name);
    assert.equal(typeof result.structuredContent.report, 'string', name);
    assert.equal(result.content[0].text, result.structuredContent.report, name);
  }
  const radar = await call('audit_supplier_itc', { supplier_gstin: '27ABCDE1234F1Z5' });
  assert.match(radar.structuredContent.report, /27ABCDE1234F1Z5/);
});

test('the tools run on files, with the JSON report', async () => {
  const reconcile = await call('reconcile_2b', {
    gstr2b: ['reconcile/month_a.json'], register: 'reconcile/register.csv',
  });
  assert.equal(reconcile.structuredContent.summary.total_records, 14);
  assert.match(reconcile.content[0].text, /Total Records Audited/);
  const brs = await call('reconcile_brs', {
    statement: 'books/hdfc.csv', cash_book: 'books/cash_book.csv',
  });
  assert.equal(typeof brs.structuredContent.discrepancy, 'number');
  const audit = await call('audit_financial_statements', { trial_balance: 'books/tb_balanced.csv' });
  assert.equal(audit.structuredContent.trial_balance.balanced, true);
  const pkg = await call('package_returns', {
    sales: 'returns/b2b.csv', period: '102026', gstin: '07AAAAA0000A1Z4',
  });
  assert.equal(pkg.structuredContent.gstr1.documents, 3);
});

test('long lists are cut to the limit, the whole report goes to output', async () => {
  const result = await call('reconcile_2b', {
    gstr2b: ['reconcile/month_a.json'], register: 'reconcile/register.csv', limit: 2,
    output: 'out/full.json',
  }).catch((e) => e);
  // out/ does not exist: the output cannot be made, and nothing is written.
  assert.match(errorText(result), /out\/full\.json: No such file or directory/);
  const cut = await call('reconcile_2b', {
    gstr2b: ['reconcile/month_a.json'], register: 'reconcile/register.csv', limit: 2,
    output: 'full.json',
  });
  assert.equal(cut.structuredContent.results.length, 2);
  assert.deepEqual(cut.structuredContent.truncated.find((t) => t.path === '/results'),
    { path: '/results', shown: 2, total: 14 });
  const full = JSON.parse(fs.readFileSync(path.join(root, 'full.json'), 'utf8'));
  assert.equal(full.results.length, 14);
});

test('bad files give isError with every problem', async () => {
  const bad = errorText(await call('reconcile_2b', {
    gstr2b: ['reconcile/month_a.json'], register: 'reconcile/bad_register.csv',
  }));
  assert.match(bad, /reconcile\/bad_register\.csv:\d+:/);
  const missing = errorText(await call('audit_financial_statements', { trial_balance: 'none.csv' }));
  assert.equal(missing, 'Error: none.csv: No such file or directory\n');
  const usage = errorText(await call('reconcile_2b', { register: 'reconcile/register.csv' }));
  assert.match(usage, /^error: /);
  const replaced = errorText(await call('audit_financial_statements', {
    trial_balance: 'books/tb_balanced.csv', output: './books/tb_balanced.csv',
  }));
  assert.match(replaced, /'trial_balance' and 'output' name the same file.*must not replace an input/);
});

test('paths outside the root are refused, naming the argument', async () => {
  const cases = [
    ['../outside/tb.csv', 'trial_balance'],
    [path.join(outside, 'tb.csv'), 'trial_balance'],
    ['link_out.csv', 'trial_balance'],
  ];
  for (const [given, argument] of cases) {
    const text = errorText(await call('audit_financial_statements', { [argument]: given }));
    assert.match(text, new RegExp(`argument '${argument}'.*outside the root`), given);
  }
  const output = errorText(await call('package_returns', {
    sales: 'returns/b2b.csv', gstin: '07AAAAA0000A1Z4', output: '../outside/report.json',
  }));
  assert.match(output, /argument 'output'/);
  assert.equal(fs.existsSync(path.join(outside, 'report.json')), false);
});

test('an unknown tool and bad arguments are protocol errors', async () => {
  await assert.rejects(client.callTool({ name: 'demo', arguments: {} }), /-32602.*Unknown tool/);
  await assert.rejects(client.callTool({ name: 'status', arguments: { x: '1' } }), /-32602/);
});
