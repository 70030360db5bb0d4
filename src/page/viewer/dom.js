// The page's elements and its status line.

// The loader's status line (it defines window.vantrelSay), or nothing.
export const say = window.vantrelSay || (() => {});

export function element(tag, attributes = {}, text = '') {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  return e;
}

// The status line, made again when the loader's is gone, for a message
// that must stay.
export function showStatus(text) {
  let status = document.getElementById('vantrel-status');
  if (!status) {
    status = element('p', { id: 'vantrel-status' });
    document.body.append(status);
  }
  status.textContent = text;
}

export const removeStatus = () => document.getElementById('vantrel-status')?.remove();
