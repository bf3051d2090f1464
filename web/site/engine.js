// The engine: Terravel's C++ (the window's calculator, the row engine, and
// terravel-batch's table reader and writer) compiled to WebAssembly, behind a
// small JavaScript interface for the page, its Web Worker and node. This file
// only moves numbers and texts across; every number, check, message and text
// comes from the module.
import createTerravelModule from './terravel-engine.js';

const isNode = typeof process === 'object' && typeof process.versions === 'object' &&
               typeof process.versions.node === 'string' && typeof window === 'undefined' &&
               typeof importScripts === 'undefined';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Loads the module. options.wasmBinary: the .wasm file's bytes, if the caller
// has them; under node they are read from beside this file.
export async function loadEngine(options = {}) {
  const moduleOptions = {};
  // A failure to instantiate the module compiled in the page's head.
  let failInstantiate = null;
  const instantiateFailed = new Promise((resolve, reject) => { failInstantiate = reject; });
  instantiateFailed.catch(() => {});
  const compiled = typeof self === 'object' ? self.terravelEngineModule : undefined;
  if (options.wasmBinary) {
    moduleOptions.wasmBinary = options.wasmBinary;
  } else if (isNode) {
    const { readFile } = await import('node:fs/promises');
    moduleOptions.wasmBinary = await readFile(new URL('./terravel-engine.wasm', import.meta.url));
  } else if (compiled) {
    // The page's head started compiling it; a failure there (no streaming
    // compilation, say) leaves it to the module's own loader.
    let wasmModule = null;
    try {
      wasmModule = await compiled;
    } catch {
      wasmModule = null;
    }
    if (wasmModule) {
      moduleOptions.instantiateWasm = (imports, receive) => {
        WebAssembly.instantiate(wasmModule, imports)
          .then((instance) => receive(instance, wasmModule), failInstantiate);
        return {};
      };
    }
  }
  return new Engine(await Promise.race([createTerravelModule(moduleOptions), instantiateFailed]));
}

class Engine {
  constructor(module) {
    this.m = module;
    this.inputNames = Object.freeze(this.#names(module._tv_input_name, 10));
    this.resultNames = Object.freeze(this.#names(module._tv_result_name, 12));
  }

  #names(get, count) {
    return Array.from({ length: count }, (_, i) => this.#text(get(i)));
  }

  // A NUL-terminated UTF-8 text in the module's memory.
  #text(pointer) {
    const heap = this.m.HEAPU8;
    const end = heap.indexOf(0, pointer);
    return decoder.decode(heap.subarray(pointer, end));
  }

  // Hands a text to the module (the next call takes it).
  #give(text) {
    const bytes = encoder.encode(text);
    const pointer = this.m._tv_scratch(bytes.length);
    this.m.HEAPU8.set(bytes, pointer);
  }

  #index(name) {
    const index = this.inputNames.indexOf(name);
    if (index < 0) throw new RangeError(`no input named ${name}`);
    return index;
  }

  #inputs() {
    const texts = {};
    this.inputNames.forEach((name, i) => { texts[name] = this.#text(this.m._tv_input_text(i)); });
    return texts;
  }

  #results() {
    const texts = {};
    this.resultNames.forEach((name, i) => { texts[name] = this.#text(this.m._tv_result_text(i)); });
    return texts;
  }

  // The window's start: memory to the defaults, then restore.
  start() {
    this.m._tv_start();
    return { inputs: this.#inputs(), results: this.#results() };
  }

  // A new text in an input field, as the window's change handler takes it.
  setInput(name, text) {
    const index = this.#index(name);
    this.#give(String(text));
    const accepted = this.m._tv_set_input(index) === 1;
    return { accepted, reason: accepted ? '' : this.#text(this.m._tv_refusal(index)) };
  }

  // The calculate button. It rewrites the input fields too ("20.04" shows as
  // "20.0"): inputs are their texts after the press. The case it computed
  // stays as the last case (caseInputs, caseValues, compare, search).
  calculate() {
    const ok = this.m._tv_calculate_case() === 1;
    return { ok, message: ok ? '' : this.#text(this.m._tv_message()), results: this.#results(),
             inputs: this.#inputs() };
  }

  // Why the page refuses a text as a number ("" when it takes it).
  numberRefusal(text) {
    this.#give(String(text));
    return this.#text(this.m._tv_number_refusal());
  }

  // The inputs of the last case (which 0) or of case A (which 1), as texts
  // that read back to the values it used.
  caseInputs(which = 0) {
    const texts = {};
    this.inputNames.forEach((name, i) => { texts[name] = this.#text(this.m._tv_case_input(which, i)); });
    return texts;
  }

  // The values of the last case (which 0) or case A (which 1) by name.
  caseValues(which = 0) {
    const pointer = this.m._tv_case_values(which) / 8;
    const values = this.m.HEAPF64.subarray(pointer, pointer + 22);
    const numbers = {};
    [...this.inputNames, ...this.resultNames].forEach((name, i) => { numbers[name] = values[i]; });
    return numbers;
  }

  // The last successful case as case A; false when there is none.
  keep() {
    return this.m._tv_keep() === 1;
  }

  forget() {
    this.m._tv_forget();
  }

  // Case A, the last case B and B - A for every input and result, as texts.
  compare() {
    return [...this.inputNames, ...this.resultNames].map((name, row) => ({
      name, a: this.#text(this.m._tv_compare_text(0, row)), b: this.#text(this.m._tv_compare_text(1, row)),
      difference: this.#text(this.m._tv_compare_text(2, row)) }));
  }

  // The window's starting inputs, written as restore writes.
  defaults() {
    this.m._tv_defaults();
    return { inputs: this.#inputs(), results: this.#results() };
  }

  // The passes of the surface temperature search of the last case: texts
  // for the table, numbers for the plot, and the message of a fault.
  search() {
    const count = this.m._tv_search();
    const start = this.m._tv_search_values() / 8;
    const values = this.m.HEAPF64.slice(start, start + 3 * count);
    const passes = Array.from({ length: count }, (_, i) => ({
      pass: this.#text(this.m._tv_search_text(i, 0)), Ts: this.#text(this.m._tv_search_text(i, 1)),
      residual: this.#text(this.m._tv_search_text(i, 2)), step: this.#text(this.m._tv_search_text(i, 3)) }));
    return { passes, values, message: this.#text(this.m._tv_search_message()) };
  }

  // The memory button.
  memory() {
    this.m._tv_memory();
  }

  // The restore button.
  restore() {
    this.m._tv_restore();
    return { inputs: this.#inputs(), results: this.#results() };
  }

  // The working inputs as numbers.
  inputValues() {
    const pointer = this.m._tv_input_values();
    const values = this.m.HEAPF64.subarray(pointer / 8, pointer / 8 + 10);
    const numbers = {};
    this.inputNames.forEach((name, i) => { numbers[name] = values[i]; });
    return numbers;
  }

  // A sweep of one input over the range typed as `from`, `to` and `points`,
  // the others the working inputs: { error } when the range is refused, else
  // the points (x, Ts, Rn, H, lE, G, status: 0 balanced, 1 outside the
  // input's accepted range, 2 no balance), the table's rows as texts (x, the
  // five values with the window's decimals, a note) and the CSV.
  sweep(name, from, to, points) {
    const index = this.#index(name);
    this.#give([from, to, points].map(String).join('\t'));
    const n = this.m._tv_sweep(index);
    if (n < 0) return { error: this.#text(this.m._tv_sweep_error()) };
    const start = this.m._tv_sweep_data() / 8;
    const block = (k) => this.m.HEAPF64.slice(start + k * n, start + (k + 1) * n);
    const rows = this.#text(this.m._tv_sweep_rows()).split('\n').filter((line) => line !== '')
      .map((line) => line.split('\t'));
    return { x: block(0), Ts: block(1), Rn: block(2), H: block(3), lE: block(4), G: block(5),
             status: block(6), rows, csv: this.#text(this.m._tv_sweep_csv()) };
  }

  // The terravel-batch command line that writes what newTable(name, options)
  // writes.
  tableCommand(name, options) {
    this.#give([String(name), ...options.map(String)].join('\0'));
    return this.#text(this.m._tv_table_command());
  }

  // A table job: push the file's bytes as they come, then finish. `name`,
  // the file's name, makes the message about a malformed table terravel-batch's
  // own ("'name.csv', line 3: ..."); `options` are terravel-batch's table
  // options as its command line has them (['--set', 'albedo=0.2']), and the
  // output is what that command writes.
  newTable(name = '', options = []) {
    const m = this.m;
    this.#give([String(name), ...options.map(String)].join('\0'));
    let job = m._tv_table_new();
    const view = (size) => {
      const pointer = m._tv_table_output(job);
      return m.HEAPU8.subarray(pointer, pointer + size);
    };
    const output = (size) => view(size).slice();
    const text = (pointer) => this.#text(pointer);
    const give = (bytes) => {
      const pointer = m._tv_table_input(job, bytes.length);
      m.HEAPU8.set(bytes, pointer);
      return m._tv_table_push(job);
    };
    return {
      // The output these bytes complete, as a copy of its own.
      push(bytes) {
        return output(give(bytes));
      },
      // The same output as a view of the module's memory, valid until the
      // next call: for a caller that copies it anyway (into a Blob, say).
      pushView(bytes) {
        return view(give(bytes));
      },
      finish() {
        const rest = output(m._tv_table_finish(job));
        const error = text(m._tv_table_error(job));
        const notes = text(m._tv_table_notes(job)).split('\n').filter((note) => note !== '');
        return { output: error ? new Uint8Array(0) : rest, rows: m._tv_table_rows(job),
                 summary: text(m._tv_table_summary(job)), error: error || null, notes };
      },
      get rows() {
        return m._tv_table_rows(job);
      },
      // Once the header has been pushed: its columns, the delimiter, the
      // layout and each input's source, as terravel-batch would take them
      // with these options (null before the header or for a malformed one).
      columns() {
        return JSON.parse(text(m._tv_table_columns(job)));
      },
      dispose() {
        if (job) m._tv_table_free(job);
        job = 0;
      },
    };
  }
}
