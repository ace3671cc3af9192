// A caller in a real browser: headless Chromium, driven by puppeteer-core, loads the board's
// page, waits for the menu, presses ArrowDown twice and Enter, and reads the page's xterm.js
// buffer after each step.
//
//   node browser_check.js URL CHROMIUM PROFILE_DIR [NAME PASSWORD]
//
// With NAME and PASSWORD it first logs in at the board's prompts.
// Prints one JSON object: {"renderer", "cols", "rows", "steps": [{"text", "highlighted"}]},
// where "highlighted" lists the rows (from 1) whose first cell has the blue background.
'use strict';

const puppeteer = require('puppeteer-core');

async function main() {
  const [url, chromium, profile, name, password] = process.argv.slice(2);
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
    const steps = [];
    if (name !== undefined) {
      await waitFor((s) => s.text.includes('Name: '));
      await page.keyboard.type(name);
      await page.keyboard.press('Enter');
      await waitFor((s) => s.text.includes('Password: '));
      await page.keyboard.type(password);
      await page.keyboard.press('Enter');
    }
    steps.push(await waitFor((s) => s.text.includes('Goodbye')));
    await page.keyboard.press('ArrowDown');
    steps.push(await waitFor((s) => s.highlighted.includes(1)));
    await page.keyboard.press('ArrowDown');
    steps.push(await waitFor((s) => s.highlighted.includes(2)));
    await page.keyboard.press('Enter');
    steps.push(await waitFor((s) => s.text.includes('Selected:')));
    const facts = await page.evaluate(() => ({
      renderer: window.lightbarRenderer,
      cols: window.lightbarTerminal.cols,
      rows: window.lightbarTerminal.rows,
    }));
    process.stdout.write(JSON.stringify({ ...facts, steps: steps }) + '\n');
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + '\n');
  process.exit(1);
});
