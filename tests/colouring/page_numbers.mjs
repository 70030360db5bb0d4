// The page's rule for a number (colours.js's isDecimal, run as it is)
// against the case table the converter is held to as well:
//   node page_numbers.mjs NUMBERS
// Prints each case the page reads otherwise; exit 1 when there is one.
import { readFileSync } from 'node:fs';

globalThis.window = {};
const { isDecimal } = await import('../../src/page/viewer/colours.js');

const unescape = (f) => f.replace(/\\(.)/g, (_, c) => ({ t: '\t', n: '\n', s: ' ', '\\': '\\' })[c] ?? c);
let wrong = 0, cases = 0;
for (const line of readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (line === '' || line.startsWith('#')) continue;
  const [word, text, value] = line.split('\t').map(unescape);
  const number = word === 'number', read = isDecimal(text);
  ++cases;
  if (read !== number || (number && Number(text) !== Number(value))) {
    console.log(`the page reads ${JSON.stringify(text)} as ${read ? Number(text) : 'no number'}, the table says ${number ? value : 'no number'}`);
    ++wrong;
  }
}
if (cases === 0) { console.log('no cases read'); wrong = 1; }
process.exit(wrong ? 1 : 0);
