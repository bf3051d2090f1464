// The calculator view: the window's ten inputs, twelve results, error message
// and buttons over the engine's calculator. Every text, check and message
// comes from the engine; this module only moves texts between it and the page.
//
// Where the page departs from the window, it is to never mislead: a text that
// is not a whole number is refused (the window reads "12,5" as 12), and after
// a failed calculation every result shows "***" (the window leaves the last
// results under its message box).

const $ = (id) => document.getElementById(id);
const kHidden = '***';

// The heat-balance line: its terms, each a copy of a result or input field.
const kBalance = ['Rn', 'H', 'lE', 'G'];

export class CalculatorView {
  constructor(engine) {
    this.engine = engine;
    this.refused = new Set();
    // Each field's text as the engine last saw it: a text set by a script
    // without an input event is taken up at the next press of "calculate".
    this.known = new Map();
    this.inputs = engine.inputNames.map((name) => $(name));
    this.calculateButton = $('calculate');
    // The last calculation: { ok, results, message } or null when the fields
    // show no results (at the start, after restore).
    this.current = null;
    // The link of the last calculation's inputs, until a field changes.
    this.caseLink = null;
    this.hidden = new Set();   // results an exercise link hides
    this.locked = new Map();   // inputs an exercise link sets: name -> text
    this.kept = false;         // case A of a comparison is kept
  }

  start() {
    // restore() right after start() changes nothing and gives every field's text.
    const shown = { ...this.engine.start(), ...this.engine.restore() };
    this.showInputs(shown.inputs);
    this.showResults(shown.results);
    this.showMarkers();
    for (const field of this.inputs) {
      // Typing, pasting, and a script that sets the text and says so.
      field.addEventListener('input', () => this.changed(field));
      field.addEventListener('change', () => this.changed(field));
    }
    this.calculateButton.addEventListener('click', () => this.calculate());
    $('memory').addEventListener('click', () => this.engine.memory());
    $('restore').addEventListener('click', () => this.restore());
    $('defaults').addEventListener('click', () => this.defaults());
    $('copy-link').addEventListener('click', () => this.copyLink());
    const form = $('calculator');
    form.addEventListener('submit', (event) => event.preventDefault());
    // Enter in a field is a press of "calculate".
    form.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || !this.inputs.includes(event.target) || event.isComposing) return;
      event.preventDefault();
      this.calculate();
    });
    $('copy-link').disabled = false;
    this.showLink();
  }

  // Texts typed into the fields before the engine was loaded, typed again.
  retype(typed) {
    for (const field of this.inputs) {
      if (!(field.id in typed) || this.locked.has(field.id)) continue;
      field.value = typed[field.id];
      this.changed(field);
    }
  }

  // A button pressed (or Enter) before the engine was loaded.
  press(id) {
    if (id === 'calculate') this.calculate();
    else if (id === 'memory') this.engine.memory();
    else if (id === 'restore') this.restore();
    else if (id === 'defaults') this.defaults();
  }

  // A link's case: each named input typed into its field, then one press of
  // "calculate". A refused value stays in its field, marked. A link with a
  // kept case A ("A.Ta=...") computes A first, from the start.
  applyLink(search) {
    const params = new URLSearchParams(search);
    const named = (prefix) => this.inputs.filter((field) => params.has(prefix + field.id));
    const typeCase = (prefix) => {
      for (const field of named(prefix)) {
        field.value = params.get(prefix + field.id);
        this.changed(field);
      }
    };
    if (named('A.').length > 0) {
      typeCase('A.');
      if (this.refused.size === 0 && this.calculate({ quiet: true })) this.keep();
      const shown = { ...this.engine.start(), ...this.engine.restore() };
      this.showInputs(shown.inputs);
      this.showResults(shown.results);
      this.current = null;
    }
    typeCase('');
    this.setExercise(params);
    if (named('').length > 0 || this.kept) this.calculate();
  }

  // An exercise link: hide=Ts,H hides results until "show" is pressed;
  // lock=albedo,ch makes inputs read-only, as the link sets them.
  setExercise(params) {
    const list = (key) => (params.get(key) || '').split(',').map((name) => name.trim()).filter(Boolean);
    for (const name of list('hide')) {
      if (!this.engine.resultNames.includes(name) || this.hidden.has(name)) continue;
      this.hidden.add(name);
      const output = $(name);
      const reveal = document.createElement('button');
      reveal.type = 'button';
      reveal.className = 'reveal';
      reveal.id = `show-${name}`;
      reveal.textContent = 'show';
      reveal.setAttribute('aria-label', `show ${$(name).labels[0].textContent.trim()}`);
      reveal.addEventListener('click', () => this.reveal(name));
      output.hidden = true;
      output.after(reveal);
      const copy = $(`balance-${name}`);
      if (copy) copy.classList.add('concealed');
    }
    const locked = list('lock').filter((name) => this.engine.inputNames.includes(name));
    for (const name of locked) {
      const field = $(name);
      this.locked.set(name, field.value);
      field.readOnly = true;
      field.setAttribute('aria-describedby', `${name}-reason locked-note`);
    }
    if (locked.length > 0) {
      $('locked-note').textContent =
        `This exercise is set by its link: ${locked.join(', ')} cannot be changed here.`;
      $('locked-note').hidden = false;
    }
    document.documentElement.classList.toggle('exercise', this.hidden.size + locked.length > 0);
  }

  reveal(name) {
    this.hidden.delete(name);
    const output = $(name);
    output.hidden = false;
    // The focus goes where the button was: to the value it showed.
    output.tabIndex = -1;
    output.focus();
    $(`show-${name}`).remove();
    const copy = $(`balance-${name}`);
    if (copy) copy.classList.remove('concealed');
    document.dispatchEvent(new CustomEvent('terravel:revealed', { detail: name }));
  }

  // A locked input back to the link's text after restore or defaults.
  relock() {
    for (const [name, text] of this.locked) {
      const field = $(name);
      field.value = text;
      this.changed(field);
    }
  }

  // The field's change handler: a text that is not a number is refused here
  // and never reaches the engine; the engine stores an accepted text and
  // gives the reason for a refused one.
  changed(field) {
    // A change event after the input events of the same text, or after
    // calculate wrote the field, is nothing new.
    if (this.known.get(field.id) === field.value) return;
    this.known.set(field.id, field.value);
    this.caseLink = null;
    const notNumber = this.engine.numberRefusal(field.value);
    if (notNumber) {
      this.markRefused(field, notNumber);
    } else {
      const verdict = this.engine.setInput(field.id, field.value);
      this.markRefused(field, verdict.accepted ? '' : verdict.reason);
    }
    this.showLink();
  }

  // Every field's text as the engine should see it before a press.
  sync() {
    for (const field of this.inputs) {
      if (this.known.get(field.id) !== field.value) this.changed(field);
    }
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

  // The calculate button. Returns true when the fields show new results.
  calculate({ quiet = false } = {}) {
    this.sync();
    if (this.refused.size > 0) {
      $('refused-note').hidden = false;
      return false;
    }
    const outcome = this.engine.calculate();
    this.showInputs(outcome.inputs);
    if (performance.getEntriesByName('terravel:first-result').length === 0) {
      performance.mark('terravel:first-result');
    }
    this.current = outcome;
    this.caseLink = this.linkUrl(this.engine.caseInputs(0));
    if (outcome.ok) {
      this.showResults(outcome.results);
      this.showMessage('');
      if (!quiet) this.announce(this.summary(outcome.results));
    } else {
      // No result from an earlier calculation stays on screen.
      this.showResults(Object.fromEntries(this.engine.resultNames.map((name) => [name, kHidden])));
      this.announce('');
      this.showMessage(outcome.message);
    }
    this.showMarkers();
    this.showLink();
    history.replaceState(history.state, '', this.linkUrl(this.engine.caseInputs(0)).href);
    this.enableKeep(outcome.ok);
    if (!quiet) document.dispatchEvent(new CustomEvent('terravel:calculated'));
    return outcome.ok;
  }

  // One announcement for a calculation: the surface temperature and the
  // balance line, as the fields show them.
  summary(results) {
    const text = (name) => (this.hidden.has(name) ? 'hidden' : results[name] ?? $(name).value);
    const terms = ['H', 'lE', 'G'].map(text).join(' + ');
    return `Ts ${text('Ts')} °C; net radiation ${text('Rn')} W/m² = ${terms}`;
  }

  announce(text) {
    $('announce').textContent = text;
  }

  // The window's error message next to the results, announced once (the
  // alert is emptied first, so the same message again is news), and in view.
  showMessage(message) {
    const box = $('message');
    box.textContent = '';
    if (!message) return;
    box.textContent = message;
    box.scrollIntoView({ block: 'nearest' });
  }

  // What "***" stands for, beside the results.
  showMarkers() {
    let text = '';
    if (this.current === null) text = '*** : not computed yet; press "calculate".';
    else if (!this.current.ok) text = '*** : not computed; the calculation failed (see the message).';
    $('markers').textContent = text;
    const negativeBowen = this.current !== null && this.current.ok && this.current.results.bowen === kHidden;
    $('bowen-reason').textContent = negativeBowen ? 'a negative Bowen ratio is not shown' : '';
  }

  restore() {
    this.show(this.engine.restore());
  }

  // The window's starting inputs (memory is kept).
  defaults() {
    this.show(this.engine.defaults());
  }

  // Fields written by restore or defaults: the results hidden until the next
  // calculation.
  show(shown) {
    this.showInputs(shown.inputs);
    this.relock();
    this.showResults(shown.results);
    this.current = null;
    this.caseLink = null;
    this.showMessage('');
    this.announce('');
    this.showMarkers();
    this.showLink();
    this.enableKeep(false);
    document.dispatchEvent(new CustomEvent('terravel:calculated'));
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
    }
    // The balance line's terms; its ground heat is the G field's, hidden
    // like the results until a calculation.
    for (const name of kBalance) {
      $(`balance-${name}`).value = name in texts ? texts[name] : texts.Rn === kHidden ? kHidden : $('G').value;
    }
  }

  // The address of a case: its inputs' texts (the fields' by default), case
  // A's when one is kept, and an exercise's hidden results and locks.
  linkUrl(texts = null) {
    const url = new URL(location.href);
    url.hash = '';
    const params = new URLSearchParams();
    if (this.kept) {
      for (const [name, text] of Object.entries(this.engine.caseInputs(1))) params.set(`A.${name}`, text);
    }
    for (const field of this.inputs) params.set(field.id, texts ? texts[field.id] : field.value);
    if (this.hidden.size > 0) params.set('hide', [...this.hidden].join(','));
    if (this.locked.size > 0) params.set('lock', [...this.locked.keys()].join(','));
    url.search = params.toString().replaceAll('%2C', ',');
    return url;
  }

  // The link of the case the results show, or of the fields after a change.
  link() {
    return (this.caseLink ?? this.linkUrl()).href;
  }

  showLink() {
    $('link').value = this.link();
    $('print-link').textContent = this.link();
  }

  enableKeep(on) {
    const keep = $('keep');
    if (keep) keep.disabled = !on;
  }

  // Case A of a comparison: the last successful calculation.
  keep() {
    this.kept = this.engine.keep();
    if (this.current && this.current.ok) this.caseLink = this.linkUrl(this.engine.caseInputs(0));
    this.showLink();
    history.replaceState(history.state, '', this.link());
    document.dispatchEvent(new CustomEvent('terravel:kept'));
    return this.kept;
  }

  forget() {
    this.engine.forget();
    this.kept = false;
    if (this.current && this.current.ok) this.caseLink = this.linkUrl(this.engine.caseInputs(0));
    this.showLink();
    history.replaceState(history.state, '', this.link());
    document.dispatchEvent(new CustomEvent('terravel:kept'));
  }

  copyLink() {
    this.showLink();
    return copyField('link', 'link-status', 'Link copied.');
  }
}

// The text of field `id` to the clipboard, said in status `statusId`; where
// the page may not write the clipboard, the text is selected for Ctrl+C.
export async function copyField(id, statusId, copied) {
  const field = $(id);
  try {
    await navigator.clipboard.writeText(field.value);
    $(statusId).textContent = copied;
  } catch {
    field.select();
    $(statusId).textContent = 'The link is selected in the field above: copy it with Ctrl+C.';
  }
}
