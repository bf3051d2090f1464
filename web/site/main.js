// The page's start: load the WebAssembly engine, then the calculator (and a
// linked case), the table view, the sweep plot and offline use.
import { loadEngine } from './engine.js';
import { CalculatorView } from './calculator.js';
import { TableView } from './table.js';
import { PlotView } from './plot.js';
import { startOffline } from './offline.js';

const status = document.getElementById('engine-status');

async function main() {
  startOffline();
  new TableView().start();
  let engine;
  try {
    engine = await loadEngine();
  } catch (error) {
    status.textContent = `The calculator could not start: ${error && error.message ? error.message : error}`;
    return;
  }
  const calculator = new CalculatorView(engine);
  calculator.start();
  new PlotView(engine).start();
  calculator.applyLink(location.search);
  status.textContent = '';
  status.hidden = true;
  document.documentElement.dataset.ready = 'true';
}

main();
