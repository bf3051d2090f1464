// The table view: a chosen or dropped CSV file is computed in a Web Worker;
// the page shows progress, the summary, the first rows and a download link.
// A table that does not name all ten inputs in Terravel's own names first
// opens the columns step: a column or a value for each input, and the
// column's unit, prefilled from the header and its layout. The step makes
// terravel-batch's table options, shows them as its command line and hands
// the same words to the engine, so the download is what that command writes.

const $ = (id) => document.getElementById(id);
const kPreviewRows = 10;
const kHeaderBytes = 1 << 16;  // enough for a header and the lines before it
const kStandIn = '~stand-in';  // the choice of a stand-in the layout found

export class TableView {
  constructor(engine) {
    this.engine = engine;
    this.worker = null;
    this.url = null;
    this.started = 0;
    this.columns = null;
  }

  // A worker with its engine loaded waits for the next table.
  spawn() {
    return new Worker(new URL('./table-worker.js', import.meta.url), { type: 'module' });
  }

  start() {
    this.spare = this.spawn();
    const chooser = $('table');
    chooser.addEventListener('change', () => {
      if (chooser.files.length > 0) this.run(chooser.files[0]);
      chooser.value = '';  // the same file chosen again (edited meanwhile) is a new change
    });
    $('table-stop').addEventListener('click', () => this.stop());
    $('table-compute').addEventListener('click', () => {
      const words = this.words();
      if (words) this.compute(words);
    });
    $('table-columns').addEventListener('input', () => this.showCommand());
    $('table-columns').addEventListener('change', () => this.showCommand());
    $('table-columns').addEventListener('submit', (event) => event.preventDefault());
    // A file dropped anywhere on the page is taken as the table.
    document.addEventListener('dragover', (event) => {
      if (![...event.dataTransfer.types].includes('Files')) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', (event) => {
      if (event.relatedTarget === null) document.body.classList.remove('dragging');
    });
    document.addEventListener('drop', (event) => {
      document.body.classList.remove('dragging');
      const files = event.dataTransfer ? event.dataTransfer.files : [];
      if (files.length === 0) return;
      event.preventDefault();
      this.run(files[0]);
      $('table-view').scrollIntoView();
    });
  }

  // A table in Terravel's names is computed at once; any other opens the
  // columns step.
  async run(file) {
    this.stop(true);
    this.revoke();
    this.file = file;
    $('table-columns').hidden = true;
    $('table-error').textContent = '';
    $('table-done').hidden = true;
    const job = this.engine.newTable(file.name, []);
    let columns = null;
    try {
      job.push(new Uint8Array(await file.slice(0, kHeaderBytes).arrayBuffer()));
      if (file.size <= kHeaderBytes) job.finish();
      columns = job.columns();
    } finally {
      job.dispose();
    }
    if (this.file !== file) return;  // another file was chosen meanwhile
    const native = columns && !columns.layout &&
      columns.inputs.every((input) => input.origin === 'column' && input.column === input.name);
    if (!columns || native) {
      this.compute([]);
      return;
    }
    this.openColumns(columns);
  }

  // The columns step, prefilled from the header and its layout.
  openColumns(columns) {
    this.columns = columns;
    $('table-dialect').textContent =
      `${this.file.name}: ${columns.delimiter}-separated` +
      (columns.layoutName ? `, ${columns.layoutName} layout` : '') +
      `; columns ${columns.header.join(', ')}`;
    const body = $('table-inputs').tBodies[0];
    body.replaceChildren();
    for (const input of columns.inputs) {
      const row = body.insertRow();
      const name = row.insertCell();
      const label = document.createElement('label');
      label.htmlFor = `column-${input.name}`;
      label.textContent = input.name;
      name.append(label);

      const select = document.createElement('select');
      select.id = `column-${input.name}`;
      select.append(new Option('a value', ''));
      if (input.origin === 'stand-in') {
        const from = input.standIns.map((s) => `${s.name} from ${s.column}`).join(', ');
        select.append(new Option(`computed: ${from}`, kStandIn));
      }
      for (const column of columns.header) select.append(new Option(column, column));
      select.value = input.origin === 'column' ? input.column
        : input.origin === 'stand-in' ? kStandIn : '';
      row.insertCell().append(select);

      const value = document.createElement('input');
      value.id = `value-${input.name}`;
      value.type = 'text';
      value.inputMode = 'decimal';
      value.setAttribute('aria-label', `${input.name} value`);
      value.value = input.value || '';
      row.insertCell().append(value);

      const unit = document.createElement('select');
      unit.id = `unit-${input.name}`;
      unit.setAttribute('aria-label', `${input.name} unit`);
      for (const spelling of input.units) unit.append(new Option(spelling, spelling));
      unit.value = input.origin === 'column' ? input.unit : input.units[0];
      row.insertCell().append(unit);
      const update = () => {
        const constant = select.value === '';
        value.disabled = !constant;
        unit.disabled = constant || select.value === kStandIn;
      };
      select.addEventListener('change', update);
      update();
    }
    $('na').value = columns.missing.join(' ');
    $('table-columns').hidden = false;
    $('table-status').textContent = columns.error ? 'Choose a column or a value for each marked input.' : '';
    this.showCommand();
  }

  // terravel-batch's table options for the step's choices, or null while an
  // input has neither a column nor a value (those are marked).
  words() {
    const columns = this.columns;
    const words = columns.layout ? ['--layout', columns.layout] : [];
    let complete = true;
    for (const input of columns.inputs) {
      const select = $(`column-${input.name}`);
      const value = $(`value-${input.name}`);
      const chosen = select.value;
      const missing = chosen === '' && value.value.trim() === '';
      select.setAttribute('aria-invalid', String(missing));
      value.setAttribute('aria-invalid', String(missing));
      if (missing) {
        complete = false;
        continue;
      }
      if (chosen === kStandIn) continue;
      if (chosen === '') {
        words.push('--set', `${input.name}=${value.value.trim()}`);
        continue;
      }
      const planned = input.origin === 'column' && input.column === chosen;
      if (!planned) words.push('--column', `${input.name}=${chosen}`);
      const unit = $(`unit-${input.name}`).value;
      if (unit !== (planned ? input.unit : input.units[0])) words.push('--units', `${input.name}=${unit}`);
    }
    for (const code of $('na').value.split(/\s+/)) {
      if (code !== '' && !columns.missing.includes(code)) words.push('--na', code);
    }
    $('table-columns-note').textContent = complete ? '' : 'Each marked input needs a column or a value.';
    return complete ? words : null;
  }

  showCommand() {
    if (!this.columns) return;
    const words = this.words();
    $('command').textContent = words ? this.engine.tableCommand(this.file.name, words) : '';
  }

  compute(words) {
    const file = this.file;
    this.stop(true);
    this.revoke();
    this.started = performance.now();
    const progress = $('table-progress');
    progress.max = Math.max(file.size, 1);
    progress.value = 0;
    $('table-rows').textContent = '';
    $('table-error').textContent = '';
    $('table-done').hidden = true;
    $('table-run').hidden = false;
    $('table-status').textContent = `Computing ${file.name}…`;
    this.worker = this.spare || this.spawn();
    this.spare = null;
    this.worker.onmessage = (event) => this.message(event.data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.fail(event.message || 'the table job stopped');
    };
    this.worker.postMessage({ file, words });
  }

  stop(quietly = false) {
    if (!this.worker) return;
    this.retire();
    $('table-run').hidden = true;
    if (!quietly) $('table-status').textContent = 'Stopped: nothing to download.';
  }

  message(data) {
    if (data.type === 'progress') {
      $('table-progress').value = data.bytes;
      $('table-rows').textContent = `${data.rows.toLocaleString('en')} rows`;
    } else if (data.type === 'done') {
      this.retire();
      $('table-run').hidden = true;
      if (data.error) this.showError(data.error);
      else this.showResult(data);
    } else if (data.type === 'failed') {
      this.fail(data.message);
    }
  }

  // The job's worker goes (its memory with it); a fresh one waits for the next.
  retire() {
    this.worker.terminate();
    this.worker = null;
    if (!this.spare) this.spare = this.spawn();
  }

  fail(message) {
    this.stop(true);
    this.showError(message);
  }

  // A malformed table: its message, and nothing to download.
  showError(message) {
    this.revoke();
    $('table-done').hidden = true;
    $('table-error').textContent = message;
    $('table-status').textContent = '';
  }

  showResult(data) {
    this.revoke();
    this.url = URL.createObjectURL(data.blob);
    const link = $('download');
    link.href = this.url;
    link.download = `${baseName(this.file.name)}-balance.csv`;
    link.textContent = `download ${link.download}`;
    // terravel-batch's notes (an input without a column, say) before its summary.
    $('table-summary').textContent = [...data.notes, data.summary].join('\n');
    showPreview(new TextDecoder().decode(data.head));
    $('table-done').hidden = false;
    const seconds = (performance.now() - this.started) / 1000;
    // Time from choosing the file to the download offered, for the benchmark.
    document.documentElement.dataset.tableSeconds = String(seconds);
    $('table-status').textContent =
      `${data.rows.toLocaleString('en')} rows computed in ${seconds.toFixed(2)} s.`;
    document.dispatchEvent(new CustomEvent('terravel:table-done', { detail: { rows: data.rows } }));
  }

  revoke() {
    if (this.url) URL.revokeObjectURL(this.url);
    this.url = null;
    $('download').removeAttribute('href');
    $('download').removeAttribute('download');
  }
}

function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// The first lines of the output as a table: header cells and up to
// kPreviewRows rows, quoted cells read as CSV quotes them.
function showPreview(text) {
  const records = splitCsv(text, kPreviewRows + 1);
  const [header = [], ...rows] = records;
  const thead = $('table-preview').tHead;
  const tbody = $('table-preview').tBodies[0];
  thead.replaceChildren(rowOf(header, 'th'));
  tbody.replaceChildren(...rows.map((cells) => rowOf(cells, 'td')));
}

function rowOf(cells, tag) {
  const tr = document.createElement('tr');
  for (const cell of cells) {
    const element = document.createElement(tag);
    if (tag === 'th') element.scope = 'col';
    element.textContent = cell;
    tr.append(element);
  }
  return tr;
}

// Complete records at the start of `text`, at most `limit` of them; a record
// cut off at the end of the text is left out.
function splitCsv(text, limit) {
  const records = [];
  let cells = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length && records.length < limit; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { cell += '"'; ++i; }
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { cells.push(cell); cell = ''; }
    else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') ++i;
      cells.push(cell);
      records.push(cells);
      cells = [];
      cell = '';
    } else cell += c;
  }
  return records;
}
