// node check.js SHAPES_FILE [KNOWN_FILE]
//
// Parses every line of SHAPES_FILE (one T-SQL statement shape a line) with
// node-sql-parser's transactsql grammar. A shape it cannot parse is known
// when a line of KNOWN_FILE ("REGEX<TAB>reason") matches it, a fault
// otherwise. Prints the counts and every shape that does not parse with its
// reason; exits 1 when a fault is left.
'use strict';
const fs = require('fs');
const { Parser } = require('node-sql-parser');

const [shapesFile, knownFile] = process.argv.slice(2);
if (!shapesFile) {
  console.error('usage: node check.js SHAPES_FILE [KNOWN_FILE]');
  process.exit(2);
}
const shapes = fs.readFileSync(shapesFile, 'utf8').split('\n').filter((l) => l.trim() !== '');
const known = (knownFile ? fs.readFileSync(knownFile, 'utf8').split('\n') : [])
  .filter((l) => l.trim() !== '' && !l.startsWith('#'))
  .map((l) => {
    const tab = l.indexOf('\t');
    return { re: new RegExp(tab < 0 ? l : l.slice(0, tab), 'i'), reason: tab < 0 ? '' : l.slice(tab + 1) };
  });

const parser = new Parser();
let parsed = 0;
const unparsed = [];
const faults = [];
for (const shape of shapes) {
  try {
    parser.astify(shape, { database: 'transactsql' });
    parsed++;
  } catch (e) {
    const message = String(e.message).split('\n')[0].slice(0, 160);
    const k = known.find((g) => g.re.test(shape));
    (k ? unparsed : faults).push({ shape, message, reason: k ? k.reason : '' });
  }
}
console.log(`shapes: ${shapes.length}, parsed: ${parsed}, known unparsed: ${unparsed.length}, faults: ${faults.length}`);
for (const u of unparsed) console.log(`known (${u.reason}): ${u.shape}`);
for (const f of faults) console.log(`FAULT: ${f.shape}\n  ${f.message}`);
process.exit(faults.length ? 1 : 0);
