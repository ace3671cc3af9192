// A caller in a real browser clicks an option: headless Chromium, driven by puppeteer-core,
// loads the board's page, logs in, waits for the menu and clicks the middle of the cell
// (COL, ROW) of xterm.js's screen with the left button; then reads the terminal's buffer.
//
//   node browser_click.js URL CHROMIUM PROFILE_DIR NAME PASSWORD COL ROW
//
// Prints one JSON object: {"first": {"text", "highlighted"}, "after": {"text", "highlighted"},
// "modeAfter"}, where "highlighted" lists the rows (from 1) whose first cell has the blue
// background.
'use strict';

const { withBoardPage, logIn, run } = require('./browser_page.js');

async function main() {
  const [url, chromium, profile, name, password, col, row] = process.argv.slice(2);
  await withBoardPage(url, chromium, profile, async (page, waitFor) => {
    await logIn(page, waitFor, name, password);
    const first = await waitFor((s) => s.text.includes('Goodbye') && s.highlighted.length > 0);
    // The terminal takes the board's request for mouse reports with the menu; then the click.
    await page.waitForFunction(() => window.lightbarTerminal.modes.mouseTrackingMode !== 'none',
                               { timeout: 10000 });
    const box = await page.evaluate(() => {
      const term = window.lightbarTerminal;
      const rect = term.element.querySelector('.xterm-screen').getBoundingClientRect();
      return { x: rect.left, y: rect.top, width: rect.width / term.cols,
               height: rect.height / term.rows };
    });
    await page.mouse.click(box.x + (Number(col) - 0.5) * box.width,
                           box.y + (Number(row) - 0.5) * box.height);
    const after = await waitFor((s) => s.text.includes('Selected:'));
    const mode = await page.evaluate(() => window.lightbarTerminal.modes.mouseTrackingMode);
    process.stdout.write(JSON.stringify({ first: first, after: after, modeAfter: mode }) + '\n');
  });
}

run(main);
