// The web caller's side of the line: xterm.js at the board's screen size with the PC's sixteen
// colours, and a WebSocket to the board that carries the line in binary frames. Text frames
// carry only the window size, as JSON.
(function () {
  'use strict';
  const size = document.querySelector('meta[name="lightbar-screen"]').content.split('x');
  const cols = Number(size[0]) || 80;
  const rows = Number(size[1]) || 25;
  // The colour text palette of a PC, in ANSI order (black, red, green, brown, blue, ...).
  const theme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };
  const term = new Terminal({
    cols: cols, rows: rows, theme: theme, scrollback: 0, cursorBlink: false,
    fontFamily: 'monospace', fontSize: 16, lineHeight: 1, letterSpacing: 0,
    // xterm's own box-drawing and block glyphs, so that frames join without gaps.
    customGlyphs: true, drawBoldTextInBrightColors: true,
  });
  window.lightbarTerminal = term;
  term.open(document.getElementById('terminal'));
  // xterm draws its own glyphs with the WebGL renderer; without WebGL the font draws them.
  window.lightbarRenderer = 'dom';
  if (window.WebglAddon) {
    try {
      const webgl = new window.WebglAddon.WebglAddon();
      webgl.onContextLoss(function () { webgl.dispose(); window.lightbarRenderer = 'dom'; });
      term.loadAddon(webgl);
      window.lightbarRenderer = 'webgl';
    } catch (error) {
      window.lightbarRenderer = 'dom';
    }
  }

  // The socket beside the page, so that a reverse proxy may serve both under one path.
  const base = location.pathname.replace(/[^/]*$/, '');
  const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + base + 'ws';
  const socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';
  const encoder = new TextEncoder();
  window.lightbarSocket = socket;
  socket.onopen = function () {
    socket.send(JSON.stringify({ cols: term.cols, rows: term.rows }));
    term.focus();
  };
  socket.onmessage = function (event) {
    if (typeof event.data !== 'string') term.write(new Uint8Array(event.data));
  };
  socket.onclose = function () {
    window.lightbarClosed = true;
    term.write('\r\n\x1b[0m\x1b[7m Disconnected \x1b[0m');
  };
  term.onData(function (data) {
    if (socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(data));
  });
  term.onBinary(function (data) {
    if (socket.readyState !== WebSocket.OPEN) return;
    const bytes = new Uint8Array(data.length);
    for (let i = 0; i < data.length; ++i) bytes[i] = data.charCodeAt(i) & 0xff;
    socket.send(bytes);
  });
})();
