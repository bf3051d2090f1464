// What the page's figures share: SVG elements, the width a figure is drawn
// at, and a redraw when that width changes (a phone turned, a window
// resized), so that a figure is drawn again rather than scaled.

const SVG = 'http://www.w3.org/2000/svg';

export function svgElement(tag, attributes = {}, text) {
  const node = document.createElementNS(SVG, tag);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
  if (text !== undefined) node.textContent = text;
  return node;
}

// The width to draw a figure at: the width `box` is shown at, within limits.
export function drawnWidth(box, smallest, largest) {
  return Math.round(Math.max(smallest, Math.min(largest, box.clientWidth || largest)));
}

// redraw() when the width of `box` changes, at most once a frame.
export function onWidthChange(box, redraw) {
  let width = box.clientWidth;
  let pending = false;
  window.addEventListener('resize', () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      if (box.clientWidth !== width) {
        width = box.clientWidth;
        redraw();
      }
    });
  });
}
