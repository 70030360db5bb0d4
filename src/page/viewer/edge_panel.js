// The control panel's edge choices, with an edge table: the column the
// edges are coloured by, the numeric column they are widened by, and a
// range of that column's values (two fields: edges outside it are hidden).
import { element } from './dom.js';
import { defaultEdgeColumn, edgeColourBy, edgeNumbers, edgeRange, edgeWidthBy } from './edge_style.js';

// The column the range fields filter: the width column, else the one the
// page opened widened by.
export const rangeColumn = (page) => page.edgeStyle.widthColumn ?? page.edgeStyle.openingWidth;

function edgeRangeFields() {
  const label = element('label', { class: 'degree' }, 'Edge range');
  const low = element('input', { type: 'number', id: 'vantrel-edge-min', step: 'any', placeholder: 'min', 'aria-label': 'Lowest edge value shown' });
  const high = element('input', { type: 'number', id: 'vantrel-edge-max', step: 'any', placeholder: 'max', 'aria-label': 'Highest edge value shown' });
  const fields = element('span', {});
  fields.append(low, high);
  label.append(fields);
  return { label, low, high };
}

function choice(text, id, first) {
  const label = element('label', {}, text), select = element('select', { id });
  select.append(element('option', { value: '' }, first));
  label.append(select);
  return { label, select };
}

// The panel's edge choices, as the edges are drawn.
export function showEdgeChoices(page) {
  const p = page.panel.edges, s = page.edgeStyle;
  if (!p) return;
  p.colourBy.value = s.column !== null && s.column !== defaultEdgeColumn(page) ? s.column : '';
  p.widthBy.value = s.widthColumn ?? '';
  const range = s.range && s.range.column === rangeColumn(page) ? s.range : null;
  p.low.value = range && range.low !== null ? String(range.low) : '';
  p.high.value = range && range.high !== null ? String(range.high) : '';
  p.range.hidden = rangeColumn(page) === null;
}

// Adds the edge choices to the panel, before its sliders.
export function createEdgePanel(page) {
  if (!page.edgeStyle) return;
  const t = page.edgeTable, fallback = defaultEdgeColumn(page) ?? 'ends’ colours';
  const colour = choice('Edge colour', 'vantrel-edge-colour-by', `default: ${fallback}`);
  t.columns.forEach((column) => colour.select.append(element('option', { value: column }, column || '(unnamed)')));
  const width = choice('Edge width', 'vantrel-edge-width-by', 'one width');
  const range = edgeRangeFields();
  page.panel.panel.insertBefore(colour.label, page.panel.panel.querySelector('details'));
  page.panel.panel.insertBefore(width.label, page.panel.panel.querySelector('details'));
  page.panel.panel.insertBefore(range.label, page.panel.panel.querySelector('details'));
  page.panel.edges = { colourBy: colour.select, widthBy: width.select, low: range.low, high: range.high, range: range.label };
  colour.select.addEventListener('change', () => edgeColourBy(page, colour.select.value));
  width.select.addEventListener('change', () => {
    edgeWidthBy(page, width.select.value || null);
    if (page.edgeStyle.range) edgeRange(page, rangeColumn(page), range.low.value, range.high.value);
    showEdgeChoices(page);
  });
  for (const field of [range.low, range.high]) field.addEventListener('input', () => edgeRange(page, rangeColumn(page), range.low.value, range.high.value));
  showEdgeChoices(page);
}

// The width choice's numeric columns, listed once the page has opened
// (finding them reads every value).
export function fillEdgeWidthChoice(page) {
  const p = page.panel.edges;
  if (!p) return;
  for (const column of page.edgeTable.columns) if (edgeNumbers(page, column)) p.widthBy.append(element('option', { value: column }, column || '(unnamed)'));
  showEdgeChoices(page);
}
