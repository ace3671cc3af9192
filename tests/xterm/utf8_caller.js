// A caller whose terminal is xterm.js reading UTF-8: it connects to `lightbar serve` as a telnet
// client, reports its window, lets the terminal answer the server's cursor position questions,
// presses the keys, hangs up, and compares what its terminal shows with the node's local screen.
//
//   node utf8_caller.js PORT COLS ROWS KEYS_HEX NODE_SCREEN.json SHOWN
//
// The keys go once the terminal shows the text SHOWN; the caller hangs up once the answer to them
// has come and the line has been quiet for a while.
// Prints "same" and exits 0, or prints the differences and exits 1.
'use strict';

const fs = require('fs');
const net = require('net');
const { Terminal } = require('@xterm/headless');
const { compare, exitWithVerdict } = require('./compare');

const [port, cols, rows] = process.argv.slice(2, 5).map(Number);
const keys = Buffer.from(process.argv[5] || '', 'hex');
const screenFile = process.argv[6];
const shown = process.argv[7] || '';

const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
const BINARY = 0, ECHO = 1, SGA = 3, NAWS = 31;

const terminal = new Terminal({ cols, rows, allowProposedApi: true, scrollback: 0 });
const socket = net.connect(port, '127.0.0.1');
let lastData = Date.now();

// The terminal's answers (cursor position reports) and the keys go out with IAC doubled.
function sendData(bytes) {
  const out = [];
  for (const b of bytes) {
    out.push(b);
    if (b === IAC) out.push(IAC);
  }
  socket.write(Buffer.from(out));
}
terminal.onData((text) => sendData(Buffer.from(text, 'utf8')));

// Telnet: agree to character mode, report the window, refuse the rest.
let state = 'data';
let command = 0;
function negotiate(cmd, option) {
  if (cmd === DO && option === NAWS) {
    socket.write(Buffer.from([IAC, WILL, NAWS, IAC, SB, NAWS, cols >> 8, cols & 255, rows >> 8,
                              rows & 255, IAC, SE]));
  } else if (cmd === DO) {
    socket.write(Buffer.from([IAC, option === BINARY || option === SGA ? WILL : WONT, option]));
  } else if (cmd === WILL) {
    const agree = option === ECHO || option === SGA || option === BINARY;
    socket.write(Buffer.from([IAC, agree ? DO : DONT, option]));
  }
}
socket.on('data', (chunk) => {
  lastData = Date.now();
  const data = [];
  for (const b of chunk) {
    if (state === 'data') {
      if (b === IAC) state = 'iac'; else data.push(b);
    } else if (state === 'iac') {
      if (b === IAC) { data.push(b); state = 'data'; }
      else if (b === SB) state = 'sb';
      else if (b >= WILL && b <= DONT) { command = b; state = 'option'; }
      else state = 'data';
    } else if (state === 'option') {
      negotiate(command, b);
      state = 'data';
    } else if (state === 'sb') {
      if (b === IAC) state = 'sbiac';
    } else if (state === 'sbiac') {
      state = b === SE ? 'data' : 'sb';
    }
  }
  if (data.length) terminal.write(Uint8Array.from(data));
});
socket.on('error', (error) => {
  console.log('socket: ' + error.message);
  process.exit(1);
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
function screenText() {
  const buffer = terminal.buffer.active;
  let text = '';
  for (let row = 0; row < terminal.rows; ++row)
    text += buffer.getLine(buffer.baseY + row).translateToString(true) + '\n';
  return text;
}
async function showing(text, limitMs) {
  const end = Date.now() + limitMs;
  while (!screenText().includes(text)) {
    if (Date.now() > end) {
      console.log('the terminal never showed ' + JSON.stringify(text) + ':\n' + screenText());
      process.exit(1);
    }
    await new Promise((resolve) => terminal.write('', resolve));
    await sleep(20);
  }
}
async function quiet(ms, limitMs) {
  const end = Date.now() + limitMs;
  while (Date.now() - lastData < ms && Date.now() < end) await sleep(20);
}

(async () => {
  await showing(shown, 20000);  // the probe, then the menu
  await quiet(300, 10000);
  if (keys.length) {
    const before = lastData;
    sendData(keys);
    const end = Date.now() + 20000;
    while (lastData === before && Date.now() < end) await sleep(20);  // the answer begins
  }
  await quiet(500, 10000);
  socket.end();
  const end = Date.now() + 10000;
  while (!fs.existsSync(screenFile)) {
    if (Date.now() > end) {
      console.log('no screen from the node');
      process.exit(1);
    }
    await sleep(20);
  }
  await new Promise((resolve) => terminal.write('', resolve));
  const local = JSON.parse(fs.readFileSync(screenFile, 'utf8'));
  exitWithVerdict(compare(local, terminal));
})();
