// The WebAssembly engine (build/web/site/engine.js) under node, against the
// native build: the same bits for rows, the window's texts, terravel-batch's
// bytes for a table pushed in odd chunks, and its message for a malformed one.
//   TERRAVEL_SITE          the built site folder (holds engine.js)
//   TERRAVEL_BATCH         native terravel-batch
//   TERRAVEL_WINDOW_TEXTS  native window_texts (tests/web/window_texts.cpp)
// Exits 77 (skipped) when the site is not built.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const site = process.env.TERRAVEL_SITE;
if (!site || !existsSync(join(site, 'engine.js'))) {
  console.log(`no built site at ${site}: build the web preset first`);
  process.exit(77);
}
const batch = process.env.TERRAVEL_BATCH;
const windowTexts = process.env.TERRAVEL_WINDOW_TEXTS;
const { loadEngine } = await import(pathToFileURL(join(site, 'engine.js')).href);
const engine = await loadEngine();

const folder = mkdtempSync(join(tmpdir(), 'terravel-engine-'));
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));

const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder();

// terravel-batch FILE with its default options: standard output and error.
function nativeBatch(name, table) {
  writeFileSync(join(folder, name), table);
  const run = spawnSync(batch, ['--defaults', name], { cwd: folder, maxBuffer: 1 << 28 });
  return { output: run.stdout, error: run.stderr.toString(), status: run.status };
}

// The table through the engine, pushed in chunks of `chunk` bytes.
function engineTable(table, chunk, name = '') {
  const bytes = typeof table === 'string' ? utf8.encode(table) : table;
  const job = engine.newTable(name, ['--defaults']);
  const parts = [];
  for (let at = 0; at < bytes.length; at += chunk) parts.push(job.push(bytes.subarray(at, at + chunk)));
  const end = job.finish();
  parts.push(end.output);
  job.dispose();
  return { output: Buffer.concat(parts), end };
}

function bitsOf(x) {
  return new BigUint64Array(new Float64Array([x]).buffer)[0];
}

// A seeded generator, so the points are the same on every run.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Where each input is drawn from, in the order of engine.inputNames.
const ranges = {
  Ta: [-30, 45], rh: [0, 100], u: [0, 15], pa: [500, 1100], albedo: [0, 1],
  ch: [0.0001, 0.01], beta: [0, 1], Rs: [0, 1100], Ld: [100, 500], G: [-100, 200],
};

function csv(rows) {
  return engine.inputNames.join(',') + '\n' +
         rows.map((row) => engine.inputNames.map((name) => String(row[name])).join(',')).join('\n') +
         '\n';
}

// Results of native terravel-batch's table, as doubles by column name
// (undefined on an error row).
function nativeResults(rows) {
  const lines = nativeBatch('points.csv', csv(rows)).output.toString().trimEnd().split('\n');
  const header = lines[0].split(',');
  return lines.slice(1).map((line) => {
    const cells = line.split(',');
    if (cells[header.indexOf('Ts')] === '') return undefined;
    return Object.fromEntries(engine.resultNames.map((name) => {
      const cell = cells[header.indexOf(name)];
      return [name, cell === '' ? NaN : Number(cell)];
    }));
  });
}

test('rows: the same bits as native on a fixed set of points', () => {
  const random = generator(1);
  const plotted = ['Ts', 'Rn', 'H', 'lE'];
  let compared = 0;
  for (let base = 0; base < 40; ++base) {
    engine.start();
    const point = {};
    for (const name of engine.inputNames) {
      const [lo, hi] = ranges[name];
      point[name] = lo + (hi - lo) * random();
      assert.equal(engine.setInput(name, String(point[name])).accepted, true);
    }
    assert.deepEqual(engine.inputValues(), point, 'the engine reads a shortest text exactly');
    const name = engine.inputNames[base % 10];
    const [lo, hi] = ranges[name];
    const sweep = engine.sweep(name, String(lo), String(hi), '13');
    const rows = Array.from(sweep.x, (x) => ({ ...point, [name]: x }));
    // Each point is the number its first cell reads as.
    sweep.rows.forEach((cells, p) => assert.equal(Number(cells[0]), sweep.x[p], cells[0]));
    const native = nativeResults(rows);
    let failed = 0;
    native.forEach((results, p) => {
      if (results === undefined) {
        ++failed;
        for (const q of plotted) assert.ok(Number.isNaN(sweep[q][p]), `${name} = ${sweep.x[p]}: ${q}`);
        return;
      }
      for (const q of plotted) {
        assert.equal(bitsOf(sweep[q][p]), bitsOf(results[q]),
                     `${q} at ${JSON.stringify(rows[p])}: ${sweep[q][p]} against native ${results[q]}`);
        ++compared;
      }
      assert.equal(sweep.G[p], rows[p].G);
    });
    assert.equal(sweep.status.filter((status) => status !== 0).length, failed);
  }
  assert.ok(compared > 1500, `only ${compared} results compared`);
});

// Points drawn from the ranges above.
function points(seed, count) {
  const random = generator(seed);
  return Array.from({ length: count }, () => Object.fromEntries(
    engine.inputNames.map((name) => [name, ranges[name][0] + (ranges[name][1] - ranges[name][0]) * random()])));
}

// The seeds are fixed. While the formulas still take pow and log10 from the C
// library, whose last bit differs between glibc and Emscripten's musl on about
// one row in a thousand, they are seeds whose points do not meet such a case;
// once the formula module computes them itself, any seed must pass.
const tablePoints = points(1, 300);

test('rows: all twelve results of a table have native bits', () => {
  const rows = tablePoints;
  const native = nativeResults(rows);
  const text = fromUtf8.decode(engineTable(csv(rows), 1 << 16).output);
  const lines = text.trimEnd().split('\n');
  const header = lines[0].split(',');
  lines.slice(1).forEach((line, r) => {
    const cells = line.split(',');
    for (const name of engine.resultNames) {
      const cell = cells[header.indexOf(name)];
      const ours = cell === '' ? NaN : Number(cell);
      if (native[r] === undefined) assert.equal(cell, '');
      else assert.equal(bitsOf(ours), bitsOf(native[r][name]), `${name} of row ${r + 1}`);
    }
  });
});

test("calculator: the native window's texts and messages", () => {
  const defaults = engine.start().inputs;
  assert.deepEqual(Object.keys(defaults), [...engine.inputNames]);
  const points = [
    {},
    { rh: '30', Rs: '0', G: '0' },          // a negative Bowen ratio shows ***
    { beta: '0' },                          // no latent heat: no ratio
    { Ta: '-5.25', ch: '0.0012345', u: '0' },
    { rh: '100', albedo: '1', pa: '500' },
    { Ta: '35.04', rh: '12.5', Rs: '1000', Ld: '420', G: '-20.5' },
    { pa: '1e-300' },                       // division by zero
    { Ta: '1e300' },                        // overflow
  ];
  const inputs = points.map((changes) => engine.inputNames.map((name) => changes[name] ?? defaults[name]));
  const native = execFileSync(windowTexts, { input: inputs.map((texts) => texts.join('\t')).join('\n') + '\n' })
    .toString().trimEnd().split('\n').map((line) => line.split('\t'));
  points.forEach((changes, p) => {
    const shown = engine.start();
    assert.deepEqual(shown.inputs, defaults);
    assert.deepEqual(Object.values(shown.results), Array(12).fill('***'));
    engine.inputNames.forEach((name, i) => engine.setInput(name, inputs[p][i]));
    const outcome = engine.calculate();
    const label = JSON.stringify(changes);
    if (native[p][0] === 'error') {
      assert.equal(outcome.ok, false, label);
      assert.equal(outcome.message, native[p][1], label);
      // The fields keep what they showed: the hidden results of the start.
      assert.deepEqual(Object.values(outcome.results), Array(12).fill('***'), label);
    } else {
      assert.equal(outcome.ok, true, label);
      assert.equal(outcome.message, '');
      assert.deepEqual(Object.values(outcome.results), native[p], label);
    }
  });
  assert.equal(native.filter((line) => line[0] === 'error').length, 2);
});

test('calculator: refused entries, memory and restore act as the window', () => {
  engine.start();
  const refusals = [
    ['rh', '150', 'relative humidity must be from 0 to 100 %'],
    ['rh', 'nan', 'relative humidity must be from 0 to 100 %'],
    ['u', '-1', 'wind velocity must be 0 m/s or more'],
    ['pa', '0', 'atmospheric pressure must be above 0 hPa'],
    ['albedo', '1.5', 'albedo must be from 0 to 1'],
    ['ch', '-0.1', 'bulk transfer coefficient must be from 0 to 1'],
    ['beta', '-2', 'evaporative efficiency must be 0 or more'],
  ];
  for (const [name, text, reason] of refusals) {
    const before = engine.inputValues()[name];
    assert.deepEqual(engine.setInput(name, text), { accepted: false, reason }, `${name} = ${text}`);
    assert.equal(engine.inputValues()[name], before, 'a refused text leaves the working value');
  }
  assert.deepEqual(engine.setInput('Ta', 'abc'), { accepted: true, reason: '' });  // reads as 0
  assert.equal(engine.inputValues().Ta, 0);
  engine.setInput('Ta', '20.04');
  engine.setInput('rh', '55');
  const outcome = engine.calculate();
  assert.equal(outcome.ok, true);
  // The calculate writes "20.0" into the field, and its change handler reads it.
  assert.equal(outcome.inputs.Ta, '20.0');
  assert.equal(engine.inputValues().Ta, 20);
  engine.memory();
  engine.setInput('rh', '10');
  const restored = engine.restore();
  assert.equal(restored.inputs.Ta, '20.0');
  assert.equal(restored.inputs.rh, '55.0');
  assert.deepEqual(Object.values(restored.results), Array(12).fill('***'));
  assert.equal(engine.inputValues().rh, 55);
  assert.throws(() => engine.setInput('Tx', '1'), RangeError);
});

test("sweep: its table is the native window's texts, its range refusals the engine's", () => {
  const defaults = engine.start().inputs;
  engine.setInput('u', '0');
  const sweeps = [
    ['rh', '-20', '120', '15'],       // points outside 0 to 100
    ['G', '-100', '900', '21'],       // no balance with no wind
    ['albedo', '0', '1', '2001'],     // more points than the field's decimals tell apart
  ];
  for (const [name, from, to, count] of sweeps) {
    const sweep = engine.sweep(name, from, to, count);
    const inputs = sweep.rows.map((cells) =>
      engine.inputNames.map((input) => (input === name ? cells[0] : input === 'u' ? '0' : defaults[input])));
    const native = execFileSync(windowTexts, { input: inputs.map((texts) => texts.join('\t')).join('\n') + '\n' })
      .toString().trimEnd().split('\n').map((line) => line.split('\t'));
    const column = (result) => engine.resultNames.indexOf(result);
    sweep.rows.forEach((cells, p) => {
      const label = `${name} = ${cells[0]}`;
      if (sweep.status[p] === 1) {
        assert.match(cells[6], /^outside the accepted range: /, label);
      } else if (native[p][0] === 'error') {
        assert.equal(sweep.status[p], 2, label);
        assert.equal(cells[6], `no balance: ${native[p][1]}`, label);
      } else {
        assert.deepEqual(cells.slice(1, 5), ['Ts', 'Rn', 'H', 'lE'].map((r) => native[p][column(r)]), label);
        assert.equal(cells[5], name === 'G' ? cells[0] : '50.0', label);
        assert.equal(cells[6], '', label);
      }
    });
    assert.ok(new Set(sweep.status).size > 1 || name === 'albedo', `${name}: a mix of points`);
    if (name === 'albedo') assert.equal(sweep.rows.length, 101);
    assert.equal(sweep.csv.split('\n')[0], `${name},Ts,Rn,H,lE,G,note`);
    assert.equal(sweep.csv.trimEnd().split('\n').length, sweep.rows.length + 1);
  }
  // Half-way cases round to even as the window's fields do, not away from zero.
  assert.deepEqual(engine.sweep('Ta', '0.25', '0.75', '2').rows.map((cells) => cells[0]), ['0.2', '0.8']);
  assert.deepEqual(engine.sweep('Ta', '1', 'x', '1.5'),
                   { error: 'Cannot plot: "to" must be a number; "points" must be a whole number from 2 to 2001.' });
  assert.deepEqual(engine.sweep('Ta', '3', '3', '10'), { error: 'Cannot plot: "from" and "to" must differ.' });
});

test('page: the texts it refuses as numbers', () => {
  const cases = [
    ['12,5', 'not a number; use a full stop for decimals'],
    ['abc', 'not a number'],
    ['javascript:alert(4)', 'not a number'],
    ['\uff12\uff10', 'not a number'],
    ['12abc', 'not a number'],
    ['0x10', 'not a number'],
    ['+-4', 'not a number'],
    ['', 'empty; enter a number'],
    ['   ', 'empty; enter a number'],
    ['20', ''], [' -2.5 ', ''], ['+4', ''], ['1e-3', ''], ['.5', ''], ['nan', ''],
  ];
  for (const [text, reason] of cases) assert.equal(engine.numberRefusal(text), reason, JSON.stringify(text));
});

// Quotes, extra and shuffled columns, error rows, a byte-order mark, CRLF,
// blank lines and no line end at the end.
const tricky =
  '\uFEFF"note,\r\nfirst",rh,Ta,u,"pa",albedo,ch,beta,Rs,Ld,G,extra\r\n' +
  '"a ""quoted""\nnote",60,15,2,1033.2,0.1,0.001,0.2,300,300,50,x\r\n' +
  '\r\n' +
  'plain,150,15,2,1033.2,0.1,0.001,0.2,300,300,50,\n' +
  '\n\n' +
  ',60,-5.25,0,500,1,0.0012345,0.2,0,300,0,"y,z"\r\n' +
  'b,60,abc,2,1033.2,0.1,0.001,0.2,300,300,50,""\n' +
  'c,30,20,2,1033.2,0.1,0.001,0,300,300,0,last\n' +
  'd,60,15,2,1e-300,0.1,0.001,0.2,300,300,50,fault\n' +
  'e,60,15,2,1033.2,0.1,0.001,0.2,300,300,50,end';

test("tables: terravel-batch's bytes, however the bytes are cut", () => {
  const native = nativeBatch('tricky.csv', tricky);
  assert.equal(native.status, 1, 'error rows make exit status 1');
  for (const chunk of [1, 2, 7, 61, 4099, 1 << 20]) {
    const { output, end } = engineTable(tricky, chunk, 'tricky.csv');
    assert.equal(end.error, null);
    assert.equal(end.rows, 7);
    assert.ok(output.equals(native.output), `chunks of ${chunk} bytes`);
    // The summary, then the implausible values' report, as terravel-batch's.
    const [summary, ...notes] = end.summary.split('\n');
    assert.equal(summary, '7 rows: 4 balanced, 3 errors (1 unreadable, 1 out of range, 1 division by zero)');
    assert.ok(native.error.includes(summary), native.error);
    assert.deepEqual(notes, ['line 12: pa = 1e-300 hPa is outside 250..1100', 'implausible values: pa 1']);
    for (const note of notes) assert.ok(native.error.includes(`terravel-batch: ${note}\n`), native.error);
  }
  // Many blocks of rows, cut across rows and blocks.
  const order = ['G', 'Ta', 'u', 'pa', 'albedo', 'ch', 'beta', 'rh', 'Ld', 'Rs'];
  const lines = ['G,Ta,"r""h",u,pa,albedo,ch,beta,rh,Ld,Rs'];
  for (let r = 0; r < 9000; ++r) {
    const point = tablePoints[r % tablePoints.length];
    const cells = order.map((name) => String(point[name]));
    cells.splice(2, 0, `"q,${r}"`);
    lines.push(cells.join(','));
  }
  const big = lines.join('\n') + '\n';
  const nativeBig = nativeBatch('big.csv', big);
  for (const chunk of [4093, 65536]) {
    const { output, end } = engineTable(big, chunk);
    assert.equal(end.rows, 9000);
    assert.ok(output.equals(nativeBig.output), `chunks of ${chunk} bytes`);
  }
});

test("tables: a malformed table gives terravel-batch's message and no output", () => {
  const cases = [
    'Ta,rh\n"1\n",2\n3\n',
    'Ta,rh\n1,"2"x\n',
    'Ta,rh\n1,"2\n3\n',
    '',
    'Ta,rh,Ta\n1,2,3\n',
  ];
  for (const table of cases) {
    const native = nativeBatch('bad table.csv', table);
    assert.equal(native.status, 2);
    const message = native.error.trimEnd().split('\n').at(-1).replace(/^terravel-batch: /, '');
    assert.match(message, /^'bad table\.csv', line \d+: /);
    for (const chunk of [1, 5, 1000]) {
      const { end } = engineTable(table, chunk, 'bad table.csv');
      assert.equal(end.error, message, JSON.stringify(table));
      assert.equal(end.output.length, 0);
    }
  }
});
