// The page's start: load the WebAssembly engine, then the calculator (and a
// linked case), the table view and the sweep plot. Offline caching starts
// last, so that its downloads never delay a linked case's first result.
import { loadEngine } from './engine.js';
import { CalculatorView } from './calculator.js';
import { TableView } from './table.js';
import { PlotView } from './plot.js';
import { startOffline } from './offline.js';

const status = document.getElementById('engine-status');

async function main() {
  const loading = loadEngine();
  new TableView().start();
  let engine;
  try {
    engine = await loading;
  } catch (error) {
    status.textContent = `The calculator could not start: ${error && error.message ? error.message : error}`;
    startOffline();
    return;
  }
  const calculator = new CalculatorView(engine);
  calculator.start();
  calculator.applyLink(location.search);
  status.textContent = '';
  status.hidden = true;
  new PlotView(engine).start();
  document.documentElement.dataset.ready = 'true';
  startOffline();
}

main();
