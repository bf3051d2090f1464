// The calculator view: the window's ten inputs, twelve results, error message
// and buttons over the engine's calculator. Every text, check and message
// comes from the engine; this module only moves texts between it and the page.

const $ = (id) => document.getElementById(id);

export class CalculatorView {
  constructor(engine) {
    this.engine = engine;
    this.refused = new Set();
    // Each field's text as the engine last saw it: a text set by a script
    // without an input event is taken up at the next press of "calculate".
    this.known = new Map();
    this.inputs = engine.inputNames.map((name) => $(name));
    this.calculateButton = $('calculate');
  }

  start() {
    // restore() right after start() changes nothing and gives every field's text.
    const shown = { ...this.engine.start(), ...this.engine.restore() };
    this.showInputs(shown.inputs);
    if (shown.results) {
      this.showResults(shown.results);
      this.showBalanceG(shown.results.Rn);
    }
    for (const field of this.inputs) {
      // Typing, pasting, and a script that sets the text and says so.
      field.addEventListener('input', () => this.changed(field));
      field.addEventListener('change', () => this.changed(field));
    }
    this.calculateButton.addEventListener('click', () => this.calculate());
    $('memory').addEventListener('click', () => this.engine.memory());
    $('restore').addEventListener('click', () => this.restore());
    $('copy-link').addEventListener('click', () => this.copyLink());
    $('calculator').addEventListener('submit', (event) => event.preventDefault());
    $('copy-link').disabled = false;
    this.showLink();
  }

  // Texts typed into the fields before the engine was loaded, typed again.
  retype(typed) {
    for (const field of this.inputs) {
      if (!(field.id in typed)) continue;
      field.value = typed[field.id];
      this.changed(field);
    }
  }

  // A button pressed before the engine was loaded.
  press(id) {
    if (id === 'calculate') this.calculate();
    else if (id === 'memory') this.engine.memory();
    else if (id === 'restore') this.restore();
  }

  // A link's inputs: each named one typed into its field, then one press of
  // "calculate". A refused value stays in its field, marked.
  applyLink(search) {
    const params = new URLSearchParams(search);
    let named = false;
    for (const field of this.inputs) {
      if (!params.has(field.id)) continue;
      field.value = params.get(field.id);
      this.changed(field);
      named = true;
    }
    if (named) this.calculate();
  }

  // The field's change handler: the engine stores an accepted text; a
  // refused one is shown with its reason.
  changed(field) {
    this.known.set(field.id, field.value);
    const verdict = this.engine.setInput(field.id, field.value);
    this.markRefused(field, verdict.accepted ? '' : verdict.reason);
    this.showLink();
  }

  markRefused(field, reason) {
    if (reason) {
      field.setAttribute('aria-invalid', 'true');
      this.refused.add(field.id);
    } else {
      field.removeAttribute('aria-invalid');
      this.refused.delete(field.id);
    }
    $(`${field.id}-reason`).textContent = reason;
    $('refused-note').hidden = this.refused.size === 0;
  }

  calculate() {
    for (const field of this.inputs) {
      if (this.known.get(field.id) !== field.value) this.changed(field);
    }
    if (this.refused.size > 0) {
      $('refused-note').hidden = false;
      return false;
    }
    const outcome = this.engine.calculate();
    if (outcome.inputs) this.showInputs(outcome.inputs);
    this.showResults(outcome.results);
    if (performance.getEntriesByName('terravel:first-result').length === 0) {
      performance.mark('terravel:first-result');
    }
    if (outcome.ok) this.showBalanceG(outcome.results.G ?? $('G').value);
    $('message').textContent = outcome.ok ? '' : outcome.message;
    this.showLink();
    history.replaceState(history.state, '', this.linkUrl().href);
    document.dispatchEvent(new CustomEvent('terravel:calculated'));
    return outcome.ok;
  }

  restore() {
    const shown = this.engine.restore();
    this.showInputs(shown.inputs);
    this.showResults(shown.results);
    this.showBalanceG(shown.results.Rn);
    this.showLink();
  }

  // Texts the engine gives for the input fields; they are the fields' own
  // texts now, so nothing in them is refused.
  showInputs(texts) {
    for (const field of this.inputs) {
      if (!(field.id in texts)) continue;
      field.value = texts[field.id];
      this.known.set(field.id, field.value);
      this.markRefused(field, '');
    }
  }

  showResults(texts) {
    for (const name of this.engine.resultNames) {
      if (!(name in texts)) continue;
      $(name).value = texts[name];
      const copy = $(`balance-${name}`);
      if (copy) copy.value = texts[name];
    }
  }

  // The heat-balance line's ground heat is a read-only copy of the G field:
  // written with the results after a calculation, hidden like them after restore.
  showBalanceG(text) {
    $('balance-G').value = text;
  }

  // The address of the case in the fields: every input's text.
  linkUrl() {
    const url = new URL(location.href);
    url.hash = '';
    const params = new URLSearchParams();
    for (const field of this.inputs) params.set(field.id, field.value);
    url.search = params.toString();
    return url;
  }

  showLink() {
    $('link').value = this.linkUrl().href;
  }

  async copyLink() {
    this.showLink();
    const text = $('link').value;
    try {
      await navigator.clipboard.writeText(text);
      $('link-status').textContent = 'Link copied.';
    } catch {
      $('link').select();
      $('link-status').textContent = 'The link is selected in the field above: copy it with Ctrl+C.';
    }
  }
}
