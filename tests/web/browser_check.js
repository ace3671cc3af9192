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

const { withBoardPage, logIn, run } = require('./browser_page.js');

async function main() {
  const [url, chromium, profile, name, password] = process.argv.slice(2);
  await withBoardPage(url, chromium, profile, async (page, waitFor) => {
    const steps = [];
    if (name !== undefined) await logIn(page, waitFor, name, password);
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
  });
}

run(main);
