// The page's start: load the WebAssembly engine, then the calculator and a
// linked case. The table view, the sweep plot and offline caching load after
// that, so that nothing delays a linked case's first result.
import { loadEngine } from './engine.js';
import { CalculatorView } from './calculator.js';

const status = document.getElementById('engine-status');

// Presses of the window's buttons before the engine is loaded, replayed in
// order once it is (with whatever was typed meanwhile), so that nothing a
// quick hand or script does at the start is lost.
const kButtons = ['calculate', 'memory', 'restore', 'defaults'];
const early = [];
const recordPress = (event) => early.push(event.currentTarget.id);
for (const id of kButtons) document.getElementById(id).addEventListener('click', recordPress);
// Enter in a field is a press of "calculate".
const form = document.getElementById('calculator');
const recordEnter = (event) => {
  if (event.key !== 'Enter' || event.target.tagName !== 'INPUT') return;
  event.preventDefault();
  early.push('calculate');
};
form.addEventListener('keydown', recordEnter);

function typedTexts(names) {
  const typed = {};
  for (const name of names) {
    const text = document.getElementById(name).value;
    if (text !== '') typed[name] = text;
  }
  return typed;
}

async function main() {
  const loading = loadEngine();
  const tables = import('./table.js');
  let engine;
  try {
    engine = await loading;
  } catch (error) {
    status.textContent = `The calculator could not start: ${error && error.message ? error.message : error}`;
    (await import('./offline.js')).startOffline();
    return;
  }
  for (const id of kButtons) document.getElementById(id).removeEventListener('click', recordPress);
  form.removeEventListener('keydown', recordEnter);
  const calculator = new CalculatorView(engine);
  const typed = typedTexts(engine.inputNames);
  calculator.start();
  calculator.applyLink(location.search);
  calculator.retype(typed);
  for (const id of early) calculator.press(id);
  status.textContent = '';
  status.hidden = true;
  // The table view first: its worker warms its engine up while the rest loads.
  new (await tables).TableView(engine).start();
  const { DiagramView } = await import('./diagram.js');
  new DiagramView(engine, calculator).start();
  const { CompareView, ExerciseView, SearchView } = await import('./teach.js');
  new CompareView(engine, calculator).start();
  new SearchView(engine, calculator).start();
  new ExerciseView(calculator).start();
  const { PlotView } = await import('./plot.js');
  new PlotView(engine, calculator).start();
  document.documentElement.dataset.ready = 'true';
  (await import('./offline.js')).startOffline();
}

main();
