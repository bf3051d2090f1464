// The page's start: load the WebAssembly engine, then the calculator and a
// linked case. The table view, the sweep plot and offline caching load after
// that, so that nothing delays a linked case's first result.
import { loadEngine } from './engine.js';
import { CalculatorView } from './calculator.js';

const status = document.getElementById('engine-status');

async function main() {
  const loading = loadEngine();
  const tables = import('./table.js').then(({ TableView }) => new TableView().start());
  let engine;
  try {
    engine = await loading;
  } catch (error) {
    status.textContent = `The calculator could not start: ${error && error.message ? error.message : error}`;
    (await import('./offline.js')).startOffline();
    return;
  }
  const calculator = new CalculatorView(engine);
  calculator.start();
  calculator.applyLink(location.search);
  status.textContent = '';
  status.hidden = true;
  const { PlotView } = await import('./plot.js');
  new PlotView(engine).start();
  await tables;
  document.documentElement.dataset.ready = 'true';
  (await import('./offline.js')).startOffline();
}

main();
