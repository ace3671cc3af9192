// Draws the bytes a caller's terminal received with xterm.js, an emulator independent of the
// host's own, and compares the result with the node's local screen: characters (CP437 shown as
// Unicode), colours and the cursor.
//
//   node screen_check.js CASE.json
//
// CASE.json: {"stream": "<hex of the bytes>", "screen": {"cols", "rows", "chars", "attrs"},
// "cursor": [col, row]}, the screen as `lightbar call` reports it. Prints "same" and exits 0,
// or prints the differences and exits 1.
'use strict';

const fs = require('fs');
const { Terminal } = require('@xterm/headless');
const { streamText, compare, exitWithVerdict } = require('./compare');

const testCase = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const terminal = new Terminal({
  cols: testCase.screen.cols,
  rows: testCase.screen.rows,
  allowProposedApi: true,
  convertEol: false,
  scrollback: 0,
});
terminal.write(streamText(Buffer.from(testCase.stream, 'hex')), () => {
  exitWithVerdict(compare(testCase, terminal));
});
