// A caller in a real browser clicks an option: headless Chromium, driven by puppeteer-core,
// loads the board's page, logs in, waits for the menu and clicks the middle of the cell
// (COL, ROW) of xterm.js's screen with the left button; then reads the terminal's buffer.
//
//   node browser_click.js URL CHROMIUM PROFILE_DIR NAME PASSWORD COL ROW
//
// Prints one JSON object: {"first": {"text", "highlighted"}, "after": {"text", "highlighted"}},
// where "highlighted" lists the rows (from 1) whose first cell has the blue background.
'use strict';

const puppeteer = require('puppeteer-core');

async function main() {
  const [url, chromium, profile, name, password, col, row] = process.argv.slice(2);
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  // Chromium's sandbox cannot run as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromium, args: args, ignoreDefaultArgs: true, timeout: 30000,
  });
  try {
    const page = await browser.newPage();
    await page.goto(url, { waitUntil: 'load', timeout: 20000 });
    const screen = () => page.evaluate(() => {
      const term = window.lightbarTerminal;
      const buffer = term.buffer.active;
      const lines = [];
      const highlighted = [];
      for (let r = 0; r < term.rows; ++r) {
        const line = buffer.getLine(buffer.viewportY + r);
        lines.push(line ? line.translateToString(true) : '');
        const cell = line && line.getCell(0);
        if (cell && cell.isBgPalette() && cell.getBgColor() === 4) highlighted.push(r + 1);
      }
      return { text: lines.join('\n'), highlighted: highlighted };
    });
    const waitFor = async (test) => {
      const deadline = Date.now() + 10000;
      for (;;) {
        const now = await screen();
        if (test(now) || Date.now() > deadline) return now;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    };
    await page.waitForFunction(() => window.lightbarTerminal, { timeout: 10000 });
    await waitFor((s) => s.text.includes('Name: '));
    await page.keyboard.type(name);
    await page.keyboard.press('Enter');
    await waitFor((s) => s.text.includes('Password: '));
    await page.keyboard.type(password);
    await page.keyboard.press('Enter');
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
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + '\n');
  process.exit(1);
});
