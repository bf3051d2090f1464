// The sweep plot: one input varied over a range, the others as in the
// calculator; the engine computes every point in one call, and this module
// draws Ts and the fluxes as SVG, lists them in a table and offers a CSV.

import { drawnWidth, onWidthChange, svgElement as element } from './figure.js';

const $ = (id) => document.getElementById(id);

// The inputs as the plot names them, with their units and a range to start from.
const kInputs = {
  Ta: { label: 'air temperature', unit: '°C', from: -10, to: 40 },
  rh: { label: 'relative humidity', unit: '%', from: 0, to: 100 },
  u: { label: 'wind velocity', unit: 'm/s', from: 0, to: 10 },
  pa: { label: 'atmospheric pressure', unit: 'hPa', from: 700, to: 1050 },
  albedo: { label: 'albedo', unit: '1', from: 0, to: 1 },
  ch: { label: 'bulk transfer coefficient', unit: '1', from: 0.0005, to: 0.01 },
  beta: { label: 'evaporative efficiency β', unit: '1', from: 0, to: 1 },
  Rs: { label: 'solar radiation', unit: 'W/m²', from: 0, to: 1000 },
  Ld: { label: 'atmospheric radiation', unit: 'W/m²', from: 200, to: 450 },
  G: { label: 'ground heat flux', unit: 'W/m²', from: -100, to: 200 },
};

// Line colours, each at least 3:1 against white, told apart by dashes as well.
const kSeries = [
  { key: 'Rn', label: 'net radiation Rn', colour: '#1d4f6e', dash: '' },
  { key: 'H', label: 'sensible heat H', colour: '#b3261e', dash: '8 4' },
  { key: 'lE', label: 'latent heat lE', colour: '#1b6e2a', dash: '2 3' },
  { key: 'G', label: 'ground heat G', colour: '#7a4b00', dash: '10 3 2 3' },
];

export class PlotView {
  constructor(engine, calculator) {
    this.engine = engine;
    this.calculator = calculator;
    this.url = null;
    this.last = null;
  }

  start() {
    const select = $('sweep-input');
    for (const name of this.engine.inputNames) {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = `${name}: ${kInputs[name].label} (${kInputs[name].unit})`;
      select.append(option);
    }
    select.addEventListener('change', () => this.presetRange());
    this.presetRange();
    $('sweep').addEventListener('submit', (event) => {
      event.preventDefault();
      this.plot();
    });
    $('sweep-plot').disabled = false;
    // The current-case marker follows the calculator.
    document.addEventListener('terravel:calculated', () => {
      if (this.last) this.plot();
    });
    // Drawn again at the new width when the screen turns or the window changes.
    onWidthChange($('sweep-figures'), () => {
      if (this.last) this.draw();
    });
  }

  // The previous plot gone, with why.
  refuse(message) {
    $('sweep-error').textContent = message;
    $('sweep-result').hidden = true;
    this.last = null;
  }

  presetRange() {
    const input = kInputs[$('sweep-input').value];
    $('sweep-from').value = String(input.from);
    $('sweep-to').value = String(input.to);
  }

  plot() {
    const name = $('sweep-input').value;
    // The calculator's inputs as they stand, and none of them refused.
    this.calculator.sync();
    if (this.calculator.refused.size > 0) {
      this.refuse(`Cannot plot: the calculator refuses ${[...this.calculator.refused].join(', ')}; correct it first.`);
      return;
    }
    const data = this.engine.sweep(name, $('sweep-from').value, $('sweep-to').value, $('sweep-count').value);
    if (data.error) {
      this.refuse(data.error);
      return;
    }
    $('sweep-error').textContent = '';
    this.last = { name, data, current: this.engine.inputValues()[name] };
    $('sweep-result').hidden = false;
    this.draw();
    const count = (status) => data.status.filter((s) => s === status).length;
    const parts = [`${data.rows.length} points`];
    if (count(1) > 0) parts.push(`${count(1)} outside the accepted range of ${name}`);
    if (count(2) > 0) parts.push(`${count(2)} without balance`);
    $('sweep-gaps').textContent = parts.length === 1
      ? `${parts[0]}, all balanced.`
      : `${parts.join('; ')}; shown as gaps and noted in the table.`;
    this.showTable(name, kInputs[name], data);
    this.offerCsv(name, data);
  }

  // The charts of the last sweep, at the width they are shown at, so that
  // their texts keep their size.
  draw() {
    const { name, data, current } = this.last;
    const input = kInputs[name];
    const xLabel = `${input.label} ${name} (${input.unit})`;
    const width = drawnWidth($('sweep-figures'), 280, 640);
    $('sweep-figures').replaceChildren(
      chart({ title: 'Surface temperature', x: data.x, series: [{ key: 'Ts', label: 'surface temperature Ts', colour: '#1d4f6e', dash: '' }],
              data, xLabel, yLabel: 'Ts (°C)', current, width }),
      chart({ title: 'Heat fluxes', x: data.x, series: kSeries, data, xLabel, yLabel: 'flux (W/m²)', current, width }));
  }

  showTable(name, input, data) {
    const head = [`${name} (${input.unit})`, 'Ts (°C)', 'Rn (W/m²)', 'H (W/m²)', 'lE (W/m²)', 'G (W/m²)'];
    const table = $('sweep-table');
    const tr = document.createElement('tr');
    for (const text of head) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = text;
      tr.append(th);
    }
    table.tHead.replaceChildren(tr);
    // Every cell is the engine's text: x and the values with the window's
    // decimals; a point without results has its note across the row.
    const rows = data.rows.map((cells) => {
      const row = document.createElement('tr');
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = cells[0];
      row.append(th);
      if (cells[6]) {
        const td = document.createElement('td');
        td.colSpan = 5;
        td.className = 'note-cell';
        td.textContent = cells[6];
        row.append(td);
      } else {
        for (const text of cells.slice(1, 6)) {
          const td = document.createElement('td');
          td.textContent = text;
          row.append(td);
        }
      }
      return row;
    });
    table.tBodies[0].replaceChildren(...rows);
    table.parentElement.classList.toggle('tall', data.rows.length > 20);
  }

  offerCsv(name, data) {
    const lines = [data.csv];
    if (this.url) URL.revokeObjectURL(this.url);
    this.url = URL.createObjectURL(new Blob(lines, { type: 'text/csv' }));
    const link = $('sweep-download');
    link.href = this.url;
    link.download = `sweep-${name}.csv`;
  }
}

// About five round steps covering [low, high].
function ticks(low, high) {
  const span = high - low || Math.abs(high) || 1;
  const raw = span / 5;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const out = [];
  for (let v = Math.ceil(low / step) * step; v <= high + step * 1e-9; v += step) {
    out.push(Math.abs(v) < step * 1e-9 ? 0 : v);
  }
  return out;
}

function label(value) {
  return String(Number(value.toPrecision(6)));
}

// One chart: the series against x, NaN points left as gaps, the current
// case as a dashed vertical line, axes with units and a legend.
function chart({ title, x, series, data, xLabel, yLabel, current, width }) {
  const columns = width >= 520 ? 2 : 1;
  const legendRows = Math.ceil(series.length / columns);
  const left = 64, right = 16, top = 28, bottom = 64 + 18 * legendRows;
  const plotHeight = width >= 520 ? 208 : 180;
  const totalHeight = top + plotHeight + bottom;
  const xs = Array.from(x);
  const xMin = Math.min(...xs), xMax = Math.max(...xs);
  let yMin = Infinity, yMax = -Infinity;
  for (const s of series) {
    for (const v of data[s.key]) {
      if (Number.isFinite(v)) { yMin = Math.min(yMin, v); yMax = Math.max(yMax, v); }
    }
  }
  if (!Number.isFinite(yMin)) { yMin = 0; yMax = 1; }
  // At least one unit from bottom to top, so that a flat line (the search's
  // tolerance in its last digits) is drawn flat rather than magnified.
  if (yMax - yMin < 1) {
    const middle = (yMin + yMax) / 2;
    yMin = middle - 0.5;
    yMax = middle + 0.5;
  }
  const yTicks = ticks(yMin, yMax);
  yMin = Math.min(yMin, yTicks[0]);
  yMax = Math.max(yMax, yTicks[yTicks.length - 1]);
  const px = (v) => left + ((v - xMin) / (xMax - xMin)) * (width - left - right);
  const py = (v) => top + plotHeight - ((v - yMin) / (yMax - yMin)) * plotHeight;

  const svg = element('svg', { viewBox: `0 0 ${width} ${totalHeight}`, width, height: totalHeight, role: 'img',
                               'aria-label': `${title} against ${xLabel}; the values are in the table below` });
  svg.append(element('title', {}, `${title} against ${xLabel}`));
  svg.append(element('text', { x: left, y: 18, class: 'plot-text', 'font-weight': 'bold' }, title));
  for (const v of yTicks) {
    svg.append(element('line', { x1: left, x2: width - right, y1: py(v), y2: py(v), class: 'plot-grid' }));
    svg.append(element('text', { x: left - 6, y: py(v) + 4, 'text-anchor': 'end', class: 'plot-text' }, label(v)));
  }
  for (const v of ticks(Math.min(xMin, xMax), Math.max(xMin, xMax))) {
    svg.append(element('line', { x1: px(v), x2: px(v), y1: top + plotHeight, y2: top + plotHeight + 5, class: 'plot-axis' }));
    svg.append(element('text', { x: px(v), y: top + plotHeight + 18, 'text-anchor': 'middle', class: 'plot-text' }, label(v)));
  }
  svg.append(element('line', { x1: left, x2: left, y1: top, y2: top + plotHeight, class: 'plot-axis' }));
  svg.append(element('line', { x1: left, x2: width - right, y1: top + plotHeight, y2: top + plotHeight, class: 'plot-axis' }));
  svg.append(element('text', { x: (left + width - right) / 2, y: top + plotHeight + 38, 'text-anchor': 'middle', class: 'plot-text' }, xLabel));
  svg.append(element('text', { x: 14, y: top + plotHeight / 2, 'text-anchor': 'middle', class: 'plot-text',
                               transform: `rotate(-90 14 ${top + plotHeight / 2})` }, yLabel));

  for (const s of series) {
    let d = '';
    let pen = false;
    const values = data[s.key];
    for (let i = 0; i < xs.length; ++i) {
      if (!Number.isFinite(values[i])) { pen = false; continue; }
      d += `${pen ? 'L' : 'M'}${px(xs[i]).toFixed(2)} ${py(values[i]).toFixed(2)}`;
      pen = true;
    }
    const path = element('path', { d, class: 'plot-line', stroke: s.colour });
    if (s.dash) path.setAttribute('stroke-dasharray', s.dash);
    svg.append(path);
  }

  if (Number.isFinite(current) && current >= Math.min(xMin, xMax) && current <= Math.max(xMin, xMax)) {
    svg.append(element('line', { x1: px(current), x2: px(current), y1: top, y2: top + plotHeight, class: 'plot-current' }));
    const rightHalf = px(current) > (left + width - right) / 2;
    svg.append(element('text', { x: px(current) + (rightHalf ? -4 : 4), y: top + 12, class: 'plot-text',
                                 'text-anchor': rightHalf ? 'end' : 'start' }, `current case ${label(current)}`));
  }

  series.forEach((s, i) => {
    const lx = left + (i % columns) * 260;
    const ly = top + plotHeight + 56 + 18 * Math.floor(i / columns);
    const key = element('line', { x1: lx, x2: lx + 28, y1: ly - 4, y2: ly - 4, stroke: s.colour, 'stroke-width': 2 });
    if (s.dash) key.setAttribute('stroke-dasharray', s.dash);
    svg.append(key);
    svg.append(element('text', { x: lx + 34, y: ly, class: 'plot-text' }, s.label));
  });
  return svg;
}
