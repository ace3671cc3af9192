// What the browser scripts share: headless Chromium, driven by puppeteer-core, on the board's
// page, and the page's xterm.js screen read back as text and highlighted rows.
'use strict';

const puppeteer = require('puppeteer-core');

// Opens `url` in headless Chromium with the profile folder `profile`, waits for the terminal and
// calls `use(page, waitFor)`; the browser is closed afterwards. waitFor(test) reads the screen
// every 50 ms until test(screen) holds or 10 s have passed, and returns the last screen:
// {"text", "highlighted"}, where "highlighted" lists the rows (from 1) whose first cell has the
// blue background.
async function withBoardPage(url, chromium, profile, use) {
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
      for (let row = 0; row < term.rows; ++row) {
        const line = buffer.getLine(buffer.viewportY + row);
        lines.push(line ? line.translateToString(true) : '');
        const cell = line && line.getCell(0);
        if (cell && cell.isBgPalette() && cell.getBgColor() === 4) highlighted.push(row + 1);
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
    return await use(page, waitFor);
  } finally {
    await browser.close();
  }
}

// Answers the board's Name: and Password: prompts.
async function logIn(page, waitFor, name, password) {
  await waitFor((s) => s.text.includes('Name: '));
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  await waitFor((s) => s.text.includes('Password: '));
  await page.keyboard.type(password);
  await page.keyboard.press('Enter');
}

// Runs the script's main, printing a failure's stack and exiting 1.
function run(main) {
  main().catch((error) => {
    process.stderr.write(String(error && error.stack || error) + '\n');
    process.exit(1);
  });
}

module.exports = { withBoardPage, logIn, run };
