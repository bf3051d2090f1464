// The table view: a chosen or dropped CSV file is computed in a Web Worker;
// the page shows progress, the summary, the first rows and a download link.

const $ = (id) => document.getElementById(id);
const kPreviewRows = 10;

export class TableView {
  constructor() {
    this.worker = null;
    this.url = null;
    this.started = 0;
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

  run(file) {
    this.stop(true);
    this.revoke();
    this.file = file;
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
    this.worker.postMessage({ file });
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
