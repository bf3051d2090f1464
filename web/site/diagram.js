// The balance as a picture: the ground surface with an arrow for each flux,
// its width in proportion to the flux's magnitude, its direction by its sign,
// drawn after every calculation from the engine's values (for the geometry)
// and the texts the results show (for the labels). A fault draws no arrow.

import { drawnWidth, onWidthChange, svgElement as element } from './figure.js';

const $ = (id) => document.getElementById(id);

// Each flux: its words, the way a positive value flows (towards the surface
// from the sky, away from it into the sky, or away from it into the ground),
// and its colour (each at least 3:1 against the sky and the ground).
const kFluxes = [
  { name: 'Rs', words: 'solar radiation', positive: 'down', colour: '#a14a00' },
  { name: 'Rsu', words: 'reflected solar radiation', positive: 'up', colour: '#a14a00' },
  { name: 'Ld', words: 'atmospheric radiation', positive: 'down', colour: '#b3261e' },
  { name: 'Lu', words: 'upward long-wave radiation', positive: 'up', colour: '#b3261e' },
  { name: 'H', words: 'sensible heat', positive: 'up', colour: '#1d4f6e' },
  { name: 'lE', words: 'latent heat', positive: 'up', colour: '#1b6e2a' },
  { name: 'G', words: 'ground heat', positive: 'ground', colour: '#5c3d00' },
];

export class DiagramView {
  constructor(engine, calculator) {
    this.engine = engine;
    this.calculator = calculator;
  }

  start() {
    document.addEventListener('terravel:calculated', () => this.draw());
    document.addEventListener('terravel:revealed', () => this.draw());
    onWidthChange($('diagram-figure'), () => this.draw());
    this.draw();
  }

  // The text a flux shows in the results ("?" while an exercise hides it).
  text(name) {
    return this.calculator.hidden.has(name) ? '?' : $(name).value;
  }

  draw() {
    const svg = $('diagram');
    const width = drawnWidth($('diagram-figure'), 280, 720);
    const current = this.calculator.current;
    const height = 300;
    const surface = 190;
    svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    svg.setAttribute('width', width);
    svg.setAttribute('height', height);
    const parts = [
      element('rect', { x: 0, y: 0, width, height: surface, class: 'diagram-sky' }),
      element('rect', { x: 0, y: surface, width, height: height - surface, class: 'diagram-ground' }),
      element('line', { x1: 0, x2: width, y1: surface, y2: surface, class: 'diagram-surface' }),
      element('text', { x: 8, y: surface + 18, class: 'diagram-text' }, 'ground surface'),
    ];
    if (current === null || !current.ok) {
      const words = current === null ? 'No results yet: press "calculate".' : current.message;
      parts.push(element('text', { x: width / 2, y: surface / 2, 'text-anchor': 'middle', class: 'diagram-text' }, words));
      svg.replaceChildren(...parts);
      $('diagram-caption').textContent = current === null
        ? 'The balance of the ground surface, drawn after a calculation.'
        : `No balance to draw: ${current.message}`;
      return;
    }
    const values = this.engine.caseValues(0);
    const largest = Math.max(...kFluxes.map((flux) => Math.abs(values[flux.name])));
    const slot = (width - 16) / 6;
    const widest = Math.min(44, slot * 0.45);
    const scale = largest > 0 ? widest / largest : 0;
    kFluxes.forEach((flux, i) => {
      const value = values[flux.name];
      const thickness = Math.abs(value) * scale;
      // G stands under the surface, below the middle of the sky's arrows.
      const x = flux.positive === 'ground' ? width / 2 : 8 + slot * (i + 0.5);
      const [top, bottom] = flux.positive === 'ground' ? [surface + 8, height - 30] : [44, surface - 8];
      const downwards = (flux.positive === 'up') === (value < 0);
      const head = Math.max(8, thickness * 0.9);
      const headWidth = Math.max(10, thickness * 1.8);
      const tip = downwards ? bottom : top;
      const base = downwards ? bottom - head : top + head;
      const tail = downwards ? top : bottom;
      const arrow = element('g', { 'data-flux': flux.name, class: 'diagram-arrow' });
      if (thickness > 0) {
        arrow.append(element('line', { x1: x, x2: x, y1: tail, y2: base, stroke: flux.colour,
                                       'stroke-width': thickness.toFixed(3) }));
        arrow.append(element('polygon', { fill: flux.colour,
          points: `${x - headWidth / 2},${base} ${x + headWidth / 2},${base} ${x},${tip}` }));
      }
      const labelY = flux.positive === 'ground' ? height - 10 : 18;
      parts.push(element('text', { x, y: labelY - (flux.positive === 'ground' ? 0 : 0), 'text-anchor': 'middle',
                                   class: 'diagram-name' }, flux.name));
      arrow.append(element('text', { x, y: flux.positive === 'ground' ? labelY : labelY + 16, 'text-anchor': 'middle',
                                     dx: flux.positive === 'ground' ? 40 : 0, class: 'diagram-value' },
                           this.text(flux.name)));
      parts.push(arrow);
    });
    parts.push(element('text', { x: width - 8, y: height - 10, 'text-anchor': 'end', class: 'diagram-text' }, 'W/m²'));
    svg.replaceChildren(...parts);
    $('diagram-caption').textContent = this.caption(values);
  }

  // In words: which fluxes flow towards the surface and which away from it,
  // with the texts the results show.
  caption(values) {
    const towards = [];
    const away = [];
    for (const flux of kFluxes) {
      const inwards = (flux.positive === 'down') !== (values[flux.name] < 0);
      const where = flux.positive !== 'ground' ? '' : inwards ? ' (from the ground)' : ' (into the ground)';
      (inwards ? towards : away).push(`${flux.words} ${flux.name} ${this.text(flux.name)}${where}`);
    }
    const rn = this.text('Rn');
    return `Towards the surface: ${towards.join(', ') || 'nothing'}. ` +
           `Away from it: ${away.join(', ') || 'nothing'}. All in W/m². ` +
           `Net radiation Rn ${rn} W/m² = H + lE + G. Each arrow's width is in proportion to its flux.`;
  }
}
