// Page load to the first menu frame of the browser build in headless
// Chromium: the time from navigation start to the first frame the game
// presents, over several loads, each with a fresh profile (no cache, no
// stored files).
//   node bench/web-first-frame.js SITE_DIR [LOADS]
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const site = path.resolve(process.argv[2]);
const loads = Number(process.argv[3] || 5);
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};

async function main() {
  const server = http.createServer((req, res) => {
    const name = path.basename(new URL(req.url, 'http://x').pathname) || 'index.html';
    const file = path.join(site, name);
    if (!fs.existsSync(file)) return res.writeHead(404).end();
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const url = 'http://127.0.0.1:' + server.address().port + '/';
  const times = [];
  for (let i = 0; i < loads; i++) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'plimbo-web-bench-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', args, headless: true});
    try {
      const page = await browser.newPage();
      await page.goto(url, {waitUntil: 'load'});
      await page.waitForFunction(() => window.Module && Module.plimbo && Module.plimbo.frames > 0, {timeout: 60000});
      times.push(await page.evaluate(() => Module.plimbo.firstFrameMs));
    } finally {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    }
  }
  server.close();
  times.sort((a, b) => a - b);
  console.log('first menu frame after ' + times.map((t) => t.toFixed(0)).join(', ') + ' ms; median ' +
              times[Math.floor(times.length / 2)].toFixed(0) + ' ms');
}
main().catch((e) => { console.error(e); process.exit(1); });
