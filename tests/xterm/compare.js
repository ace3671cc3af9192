// The screen of an xterm.js terminal against the node's local screen, as `lightbar call`
// reports it: characters (CP437 shown as Unicode), colours and the cursor.
'use strict';

// CP437 as Unicode: the PC's glyphs, 0x01-0x1F and 0x7F included.
const CP437 = Array.from(
  ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' +
  ' !"#$%&\'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_' +
  '`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»' +
  '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0');
if (CP437.length !== 256) throw new Error('CP437 table has ' + CP437.length + ' entries');

// ANSI colour numbers (red 1, green 2, ...) to PC colour numbers (blue 1, green 2, ...).
const ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7];

// The stream as the terminal reads it: controls stay controls, the rest are CP437 glyphs.
function streamText(bytes) {
  let text = '';
  for (const b of bytes) text += b < 0x80 ? String.fromCharCode(b) : CP437[b];
  return text;
}

function paletteColour(index, isDefault, fallback) {
  if (isDefault) return fallback;
  return ANSI_TO_PC[index & 7] + (index >= 8 ? 8 : 0);
}

// The PC attribute a cell shows: bold is the bright foreground, blink the bright background.
function cellAttribute(cell) {
  let fg = paletteColour(cell.getFgColor(), cell.isFgDefault(), 7);
  let bg = paletteColour(cell.getBgColor(), cell.isBgDefault(), 0);
  if (cell.isInverse()) [fg, bg] = [bg, fg];
  if (cell.isBold()) fg |= 8;
  if (cell.isBlink()) bg |= 8;
  return (bg << 4) | fg;
}

function hex2(value) {
  return value.toString(16).toUpperCase().padStart(2, '0');
}

function compare(testCase, terminal) {
  const { cols, rows, chars, attrs } = testCase.screen;
  const buffer = terminal.buffer.active;
  const differences = [];
  for (let row = 0; row < rows; ++row) {
    const line = buffer.getLine(buffer.baseY + row);
    for (let col = 0; col < cols; ++col) {
      const cell = line.getCell(col);
      const shown = cell.getChars() === '' ? ' ' : cell.getChars();
      const byte = chars[row].codePointAt(col);
      const wanted = byte === 0 ? ' ' : CP437[byte];
      const shownAttr = cellAttribute(cell);
      const wantedAttr = parseInt(attrs[row].substr(col * 2, 2), 16);
      // Blanks look the same in one background, whatever their foreground.
      const blank = (c) => c === ' ' || c === '\u00a0';
      const same = blank(shown) && blank(wanted)
          ? shownAttr >> 4 === wantedAttr >> 4
          : shown === wanted && shownAttr === wantedAttr;
      if (!same)
        differences.push(`row ${row + 1} col ${col + 1}: terminal '${shown}' ${hex2(shownAttr)},` +
                         ` local screen '${wanted}' ${hex2(wantedAttr)}`);
    }
  }
  // Past the last column (a wrap pending) xterm.js reports the column after it; the PC's cursor
  // stays on the last column.
  const cursor = [Math.min(buffer.cursorX, cols - 1) + 1, buffer.cursorY + 1];
  if (testCase.cursor && (cursor[0] !== testCase.cursor[0] || cursor[1] !== testCase.cursor[1]))
    differences.push(`cursor: terminal ${cursor}, local screen ${testCase.cursor}`);
  return differences;
}

// Prints the verdict of a comparison ("same", or the count and the first differences) and ends
// the script with its status.
function exitWithVerdict(differences) {
  if (differences.length === 0) {
    console.log('same');
    process.exit(0);
  }
  console.log(differences.length + ' differences');
  for (const line of differences.slice(0, 40)) console.log(line);
  process.exit(1);
}

module.exports = { CP437, streamText, compare, exitWithVerdict };
