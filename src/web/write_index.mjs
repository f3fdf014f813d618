// Writes the page's index.html from its template: the (minified) style sheet
// written in, so the page's first layout needs no request of its own and is
// done while the scripts are still on their way, and the Content-Security-
// Policy naming that style and the page's one inline script by their
// SHA-256 hashes, so that no other inline code applies.
// The screen's canvas setup (page/canvas-setup.js) is written into that
// script, so the early script and the page make the canvases by the same
// code.
//   node write_index.mjs TEMPLATE STYLE_SHEET CANVAS_SETUP_MODULE OUTPUT
import { readFileSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';

const [templatePath, stylePath, setupPath, outputPath] = process.argv.slice(2);
const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const style = readFileSync(stylePath, 'utf8').trim();
// The module's functions as plain functions of the script (its comments
// stay in the source): it imports nothing and exports only functions.
const setup = readFileSync(setupPath, 'utf8').replace(/^\/\/.*\n/gm, '').trim();
if (/^(import|export (?!function ))/m.test(setup)) throw new Error(`${setupPath}: only exported functions expected`);
let html = readFileSync(templatePath, 'utf8').replace('@STYLE@', () => style)
  .replace('@CANVAS_SETUP@', () => setup.replace(/^export /gm, '').replace(/\n/g, '\n  '));
const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)];
if (scripts.length !== 1) throw new Error(`${templatePath}: one inline script expected, found ${scripts.length}`);
html = html.replace('@STYLE_HASH@', hash(style)).replace('@SCRIPT_HASH@', hash(scripts[0][1]));
writeFileSync(outputPath, html);
