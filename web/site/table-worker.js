// The table job, off the page's thread: the file is read in blocks from
// File.stream(), each block goes through the engine's table reader, row
// engine and writer, and the output is gathered into a Blob of parts that the
// browser may keep out of memory. Messages to the page:
//   {type: 'progress', bytes, rows}
//   {type: 'done', blob, rows, summary, notes, error, head}
//   {type: 'failed', message}   (the engine could not be loaded or threw)
import { loadEngine } from './engine.js';

// How much of the output's start the page gets for its preview table.
const kHeadBytes = 64 << 10;
// The output gathered before it goes into a Blob.
const kStagingBytes = 4 << 20;
const kProgressMs = 100;
const kPushBytes = 64 << 10;
const kWarmUpRows = 20000;
const kWarmUpPushBytes = 16 << 10;

// Loaded as soon as the worker starts, so that it is ready when a file comes;
// a failure is reported with the first job.
// The warm-up only saves time: a fault in it is left for a real job to report.
const enginePromise = loadEngine();
enginePromise.then(warmUp).catch(() => {});

// Set when a job starts: the warm-up gives way to it.
let jobStarted = false;

// A small table computed once the engine is loaded, so that the browser has
// compiled the engine's busy functions with its optimising compiler before a
// real table comes (it starts them in a quick baseline compilation). It goes
// in blocks, as a file comes (a function's optimised code is taken up at its
// next call), and yields after each, so a table chosen meanwhile starts at
// once and the warm-up stops.
async function warmUp(engine) {
  const lines = ['Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G'];
  for (let i = 0; i < kWarmUpRows; ++i) {
    lines.push(`${(i % 50) - 10},${20 + (i % 80)},${1 + (i % 9)},1000,0.2,0.002,0.5,${i % 1000},300,${(i % 200) - 50}`);
  }
  const bytes = new TextEncoder().encode(lines.join('\n') + '\n');
  const table = engine.newTable('');
  try {
    for (let at = 0; at < bytes.length && !jobStarted; at += kWarmUpPushBytes) {
      table.pushView(bytes.subarray(at, at + kWarmUpPushBytes));
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  } finally {
    table.dispose();
  }
}

self.onmessage = async (event) => {
  const { file, words } = event.data;
  try {
    await run(file, words || []);
  } catch (error) {
    self.postMessage({ type: 'failed', message: String(error && error.message || error) });
  }
};

// The table with terravel-batch's table options `words`: the output is what
// terravel-batch writes with them.
async function run(file, words) {
  jobStarted = true;
  const engine = await enginePromise;
  const table = engine.newTable(file.name, words);
  // The output is gathered in a staging buffer and goes into a Blob each time
  // that is full: a Blob copies its bytes, and the browser may keep them out
  // of the page's memory, but each one costs a round trip, so not one a push.
  // The page gets the start of the output for its preview.
  const parts = [];
  const staging = new Uint8Array(kStagingBytes);
  let staged = 0;
  let head = new Uint8Array(0);
  const flush = () => {
    if (staged > 0) parts.push(new Blob([staging.subarray(0, staged)]));
    staged = 0;
  };
  const keep = (bytes) => {
    if (bytes.length === 0) return;
    if (head.length < kHeadBytes) {
      const more = bytes.subarray(0, kHeadBytes - head.length);
      const joined = new Uint8Array(head.length + more.length);
      joined.set(head);
      joined.set(more, head.length);
      head = joined;
    }
    if (staged + bytes.length > staging.length) flush();
    if (bytes.length > staging.length) {
      parts.push(new Blob([bytes]));
      return;
    }
    staging.set(bytes, staged);
    staged += bytes.length;
  };

  const reader = file.stream().getReader();
  let bytesRead = 0;
  let lastPost = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      bytesRead += value.length;
      // The engine takes blocks of kPushBytes: a file's stream may hand over
      // megabytes at once, and smaller blocks keep the engine's buffers warm.
      for (let at = 0; at < value.length; at += kPushBytes) {
        keep(table.pushView(value.subarray(at, at + kPushBytes)));
      }
      const now = performance.now();
      if (now - lastPost >= kProgressMs) {
        lastPost = now;
        self.postMessage({ type: 'progress', bytes: bytesRead, rows: table.rows });
      }
    }
    const end = table.finish();
    keep(end.output);
    if (end.error) {
      self.postMessage({ type: 'done', blob: null, rows: end.rows, summary: end.summary,
                         notes: end.notes || [], error: end.error, head: null });
      return;
    }
    flush();
    const blob = new Blob(parts, { type: 'text/csv' });
    self.postMessage({ type: 'done', blob, rows: end.rows, summary: end.summary,
                       notes: end.notes || [], error: null, head }, [head.buffer]);
  } finally {
    table.dispose();
  }
}
