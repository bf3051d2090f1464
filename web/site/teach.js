// The page's teaching views over the calculator: two cases compared, an
// exercise link built from the page, and the surface temperature search shown
// pass by pass. Every number is a text the engine made; this module lays the
// texts out and draws the residual from the engine's values.

import { copyField } from './calculator.js';
import { drawnWidth, onWidthChange, svgElement } from './figure.js';

const $ = (id) => document.getElementById(id);

// The passes the search's table lists at most (a search that walks far can
// take many thousands).
const kListedPasses = 1000;

function cell(tag, text, attributes = {}) {
  const node = document.createElement(tag);
  node.textContent = text;
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
  return node;
}

// "keep as A" and the table of A, B and B - A.
export class CompareView {
  constructor(engine, calculator) {
    this.engine = engine;
    this.calculator = calculator;
  }

  start() {
    $('keep').addEventListener('click', () => this.calculator.keep());
    $('forget').addEventListener('click', () => this.calculator.forget());
    $('keep').disabled = !(this.calculator.current && this.calculator.current.ok);
    document.addEventListener('terravel:calculated', () => this.show());
    document.addEventListener('terravel:kept', () => this.show());
    document.addEventListener('terravel:revealed', () => this.show());
    this.show();
  }

  show() {
    const kept = this.calculator.kept;
    $('forget').disabled = !kept;
    $('compare-result').hidden = !kept;
    if (!kept) return;
    const hidden = this.calculator.hidden;
    // B is the case the results show: none after restore or defaults.
    const shown = this.calculator.current !== null;
    const rows = this.engine.compare().map(({ name, a, b, difference }) => {
      const tr = document.createElement('tr');
      const label = $(name).labels[0].textContent.trim();
      tr.append(cell('th', `${name}: ${label}`, { scope: 'row' }));
      const conceal = hidden.has(name);
      tr.append(cell('td', conceal ? 'hidden' : a));
      tr.append(cell('td', conceal ? 'hidden' : shown ? b : '***'));
      tr.append(cell('td', conceal ? 'hidden' : shown ? difference : '***'));
      tr.dataset.name = name;
      return tr;
    });
    $('compare').tBodies[0].replaceChildren(...rows);
  }
}

// "share as exercise": the link of the case the results show, with the
// ticked results hidden and the ticked inputs locked.
export class ExerciseView {
  constructor(calculator) {
    this.calculator = calculator;
  }

  start() {
    $('exercise').addEventListener('submit', (event) => {
      event.preventDefault();
      this.share();
    });
  }

  share() {
    const url = new URL(this.calculator.link());
    const ticked = (name) => [...document.querySelectorAll(`#exercise input[name="${name}"]:checked`)]
      .map((box) => box.value);
    for (const key of ['hide', 'lock']) {
      url.searchParams.delete(key);
      if (ticked(key).length > 0) url.searchParams.set(key, ticked(key).join(','));
    }
    $('exercise-link').value = url.href.replaceAll('%2C', ',');
    return copyField('exercise-link', 'exercise-status', 'Exercise link copied.');
  }
}

// "show the search": each pass of the last case's search, as a table and a
// plot of the residual's size.
export class SearchView {
  constructor(engine, calculator) {
    this.engine = engine;
    this.calculator = calculator;
    this.open = false;
    this.last = null;
  }

  start() {
    $('show-search').addEventListener('click', () => {
      this.open = true;
      this.show();
    });
    document.addEventListener('terravel:calculated', () => this.show());
    document.addEventListener('terravel:revealed', () => this.show());
    onWidthChange($('search-figure'), () => {
      if (this.last) this.draw();
    });
    this.show();
  }

  show() {
    const current = this.calculator.current;
    $('show-search').disabled = current === null;
    $('search').hidden = !this.open || current === null;
    if ($('search').hidden) {
      this.last = null;
      return;
    }
    if (this.calculator.hidden.has('Ts')) {
      // Its last passes are the answer to the exercise.
      this.last = null;
      $('search-summary').textContent = 'The search gives the surface temperature away: show Ts first.';
      $('search-table').tBodies[0].replaceChildren();
      $('search-plot').replaceChildren();
      return;
    }
    const search = this.engine.search();
    this.last = search;
    const count = search.passes.length;
    const end = search.passes[count - 1];
    let summary;
    if (search.message) summary = `After ${count} passes the search stopped: ${search.message}`;
    else summary = `${count} passes: the last trial Ts ${end.Ts} °C left a residual of ${end.residual} W/m².`;
    if (count > kListedPasses) summary += ` The table lists the first ${kListedPasses}.`;
    $('search-summary').textContent = summary;
    const rows = search.passes.slice(0, kListedPasses).map((pass) => {
      const tr = document.createElement('tr');
      tr.append(cell('th', pass.pass, { scope: 'row' }));
      tr.append(cell('td', pass.Ts));
      tr.append(cell('td', pass.residual));
      tr.append(cell('td', pass.step));
      return tr;
    });
    $('search-table').tBodies[0].replaceChildren(...rows);
    this.draw();
  }

  // log10 of the residual's size against the pass, a dot for each pass,
  // filled where the residual is positive.
  draw() {
    const { values } = this.last;
    const count = values.length / 3;
    const svg = $('search-plot');
    const width = drawnWidth($('search-figure'), 280, 720);
    const height = 220;
    const left = 56, right = 12, top = 12, bottom = 44;
    const logs = [];
    for (let i = 0; i < count; ++i) {
      const r = Math.abs(values[3 * i + 1]);
      logs.push(Number.isFinite(r) && r > 0 ? Math.log10(r) : null);
    }
    const finite = logs.filter((v) => v !== null);
    const low = Math.floor(Math.min(-4, ...finite));
    const high = Math.ceil(Math.max(0, ...finite));
    const px = (i) => left + (count > 1 ? (i / (count - 1)) : 0.5) * (width - left - right);
    const py = (v) => top + (high - v) / (high - low) * (height - top - bottom);
    const parts = [];
    const every = Math.max(1, Math.ceil((high - low) / 6));
    for (let k = low; k <= high; k += every) {
      parts.push(svgElement('line', { x1: left, x2: width - right, y1: py(k), y2: py(k), class: 'plot-grid' }));
      parts.push(svgElement('text', { x: left - 6, y: py(k) + 4, 'text-anchor': 'end', class: 'plot-text' }, `1e${k}`));
    }
    parts.push(svgElement('line', { x1: left, x2: left, y1: top, y2: height - bottom, class: 'plot-axis' }));
    parts.push(svgElement('line', { x1: left, x2: width - right, y1: height - bottom, y2: height - bottom, class: 'plot-axis' }));
    parts.push(svgElement('text', { x: (left + width - right) / 2, y: height - 8, 'text-anchor': 'middle', class: 'plot-text' },
                          `pass (1 to ${count})`));
    parts.push(svgElement('text', { x: 12, y: top + (height - top - bottom) / 2, 'text-anchor': 'middle', class: 'plot-text',
                                    transform: `rotate(-90 12 ${top + (height - top - bottom) / 2})` }, '|residual| (W/m²)'));
    let d = '';
    logs.forEach((v, i) => {
      if (v === null) return;
      d += `${d ? 'L' : 'M'}${px(i).toFixed(2)} ${py(v).toFixed(2)}`;
    });
    parts.push(svgElement('path', { d, class: 'plot-line', stroke: '#1d4f6e' }));
    logs.forEach((v, i) => {
      if (v === null || count > 400) return;
      const positive = values[3 * i + 1] > 0;
      parts.push(svgElement('circle', { cx: px(i), cy: py(v), r: 3, stroke: '#1d4f6e', 'stroke-width': 1.5,
                                        fill: positive ? '#1d4f6e' : '#ffffff' }));
    });
    parts.push(svgElement('line', { x1: left, x2: width - right, y1: py(Math.log10(0.0005)), y2: py(Math.log10(0.0005)),
                                    class: 'plot-current' }));
    svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    svg.setAttribute('width', width);
    svg.setAttribute('height', height);
    svg.replaceChildren(...parts);
    $('search-plot-caption').textContent =
      'The size of the residual at each pass, on a logarithmic scale (filled dots: positive residual, open: negative; ' +
      'the dashed line: the tolerance, 0.0005 W/m²); its values are in the table.';
  }
}
