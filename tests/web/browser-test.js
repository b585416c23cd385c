// The browser build in headless Chromium through puppeteer-core: the menu
// equals the headless backend's frame pixel for pixel (in the canvas and on
// the screen once scaled back), taps work the menu, keys start a game that
// scores, Quit'n'Save and a reload resume it, sound runs, and the page logs
// no error. Screenshots land in OUT_DIR.
//   node browser-test.js SITE_DIR NATIVE_SIM DATA_DIR OUT_DIR
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {execFileSync} = require('child_process');
const puppeteer = require('puppeteer-core');

const [siteDir, nativeSim, dataDir, outRoot] = process.argv.slice(2);
const out = path.join(outRoot, 'web-browser');
const W = 240, H = 320;
const STEP_TIMEOUT = 60000;  // generous: a busy two-core machine

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
  return ok;
}

// ---- PNG reading (8-bit RGB or RGBA, any filter) -------------------------------
function readPng(buf) {
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), kind = buf.toString('ascii', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0) throw new Error('unsupported PNG');
      type = data[9];
    } else if (kind === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride), at = 0;
  for (let y = 0; y < height; y++) {
    const f = raw[at++], line = Buffer.from(raw.subarray(at, at + stride));
    at += stride;
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? line[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < width; x++) line.copy(px, (y * width + x) * 3, x * bpp, x * bpp + 3);
    prev = line;
  }
  return {width, height, px};
}

function differing(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) n++;
  return n;
}

// ---- the reference frames from the headless backend ------------------------------
function referenceFrames() {
  const dir = path.join(out, 'sim');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  fs.cpSync(dataDir, dir, {recursive: true});
  fs.writeFileSync(path.join(out, 'taps.txt'), '60 stylus down 120 199\n66 stylus up\n200 stylus down 120 274\n206 stylus up\n');
  execFileSync(nativeSim, ['--dir', dir, '--ticks', '60', '--shot', '55:' + path.join(out, 'ref-menu.png')]);
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  fs.cpSync(dataDir, dir, {recursive: true});
  execFileSync(nativeSim, ['--dir', dir, '--ticks', '320', '--script', path.join(out, 'taps.txt'),
                           '--shot', '190:' + path.join(out, 'ref-options.png'),
                           '--shot', '310:' + path.join(out, 'ref-back.png')]);
  const load = (n) => readPng(fs.readFileSync(path.join(out, n))).px;
  return {menu: load('ref-menu.png'), options: load('ref-options.png'), back: load('ref-back.png')};
}

// ---- a local web server for the site ---------------------------------------------
function serve(root) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                 '.data': 'application/octet-stream'};
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : path.normalize(name).replace(/^([/\\])+/, ''));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-store'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- the page --------------------------------------------------------------------
async function canvasRgb(page) {
  const rgba = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  const px = Buffer.alloc(W * H * 3);
  for (let i = 0; i < W * H; i++) for (let k = 0; k < 3; k++) px[i * 3 + k] = rgba[i * 4 + k];
  return px;
}

async function waitFor(what, fn, timeout = STEP_TIMEOUT) {
  const until = Date.now() + timeout;
  for (;;) {
    const r = await fn();
    if (r) return r;
    if (Date.now() > until) {
      check(false, what + ' (gave up waiting)');
      return null;
    }
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

async function waitForFrame(page, ref, what) {
  let last = null;
  const r = await waitFor(what, async () => {
    last = await canvasRgb(page);
    return differing(last, ref) === 0;
  });
  if (r) check(true, what);
  else console.log('     ' + differing(last, ref) + ' bytes differ from the headless frame');
  return !!r;
}

// The canvas as the screen shows it, sampled back to 240 × 320 at the centre
// of each game pixel: a whole-number scale shows each pixel as a square.
async function screenRgb(page, file) {
  const rect = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  });
  await page.screenshot({path: file});
  const shot = readPng(fs.readFileSync(file));
  const scale = rect.width / W;
  const px = Buffer.alloc(W * H * 3);
  for (let y = 0; y < H; y++)
    for (let x = 0; x < W; x++) {
      const sx = Math.floor(rect.x + (x + 0.5) * scale), sy = Math.floor(rect.y + (y + 0.5) * scale);
      shot.px.copy(px, (y * W + x) * 3, (sy * shot.width + sx) * 3, (sy * shot.width + sx) * 3 + 3);
    }
  return {px, rect, scale};
}

// Where the middle of the frame's pixel (x, y) is on the page.
async function framePoint(page, x, y) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return {x: b.x, y: b.y, s: b.width / 240};
  });
  return {x: r.x + (x + 0.5) * r.s, y: r.y + (y + 0.5) * r.s};
}

async function tap(page, x, y) {
  const p = await framePoint(page, x, y);
  await page.mouse.move(p.x, p.y);
  // Down and up at once: far shorter than a game step, and still seen by one.
  await page.mouse.down();
  await page.mouse.up();
}

async function touch(page, x, y) {
  const p = await framePoint(page, x, y);
  await page.touchscreen.touchStart(p.x, p.y);
  await page.touchscreen.touchEnd();
}

async function press(page, key, holdMs = 120) {
  await page.keyboard.down(key);
  await new Promise((ok) => setTimeout(ok, holdMs));
  await page.keyboard.up(key);
  await new Promise((ok) => setTimeout(ok, 250));
}

const stats = (page) => page.evaluate(() => Object.assign({}, Module.plimbo, {boxes: (Module.plimbo.boxes || []).slice()}));
const playerFile = (page, name) => page.evaluate((n) => {
  try { return Array.from(FS.readFile('/player/' + n)); } catch (e) { return null; }
}, name);

// Quit'n'Save from play: the exit dialog, down to "Quit'n'Save", choose; then
// the page says the game ended once the player's folder is stored.
async function quitAndSave(page) {
  await press(page, 'Escape');
  await new Promise((ok) => setTimeout(ok, 500));
  await press(page, 'ArrowDown');
  await press(page, 'Enter');
  const s = await waitFor('the game ends after Quit\'n\'Save', async () => {
    const st = await stats(page);
    return st.ended && !st.syncing && st.syncs > 0 ? st : null;
  });
  return s;
}

async function main() {
  fs.mkdirSync(out, {recursive: true});
  const ref = referenceFrames();
  const server = await serve(path.resolve(siteDir));
  const url = 'http://127.0.0.1:' + server.address().port + '/';
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'plimbo-web-profile-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile,
                '--window-size=800,1000'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', args, headless: true,
                                          defaultViewport: {width: 800, height: 1000, hasTouch: true}, protocolTimeout: 180000});
  const problems = [];
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(STEP_TIMEOUT);
    page.on('pageerror', (e) => problems.push('page error: ' + e.message));
    page.on('console', (m) => { if (m.type() === 'error') problems.push('console error: ' + m.text()); });
    page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));

    // The menu.
    await page.goto(url, {waitUntil: 'load'});
    const first = await waitFor('a first frame is shown', async () => {
      const st = await stats(page);
      return st.frames > 0 ? st : null;
    });
    if (first) console.log('     page load to the first menu frame: ' + first.firstFrameMs.toFixed(0) + ' ms');
    await waitForFrame(page, ref.menu, 'the menu in the canvas equals the headless backend\'s frame');
    const menuShot = await screenRgb(page, path.join(out, 'menu.png'));
    check(Number.isInteger(menuShot.scale) && menuShot.scale >= 1, 'the canvas is shown at a whole scale (' + menuShot.scale + ')');
    const onScreen = differing(menuShot.px, ref.menu);
  check(onScreen === 0, 'the menu on the screen, scaled back to 240 x 320, equals it too' +
        (onScreen ? ' (' + onScreen + ' bytes differ)' : ''));
    const centred = Math.abs(menuShot.rect.x * 2 + menuShot.rect.width - 800) <= 1;
    check(centred, 'the frame is centred');

    // The About box over the game: the game's timer stands still until OK.
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA');
    await page.keyboard.up('Control');
    const about = await waitFor('Ctrl+A shows the About box', () => page.evaluate(() =>
      document.getElementById('box').classList.contains('shown') ? document.getElementById('box').innerText : null));
    if (about) check(/About 3d Plimbo/.test(about) && /Version 1\.0/.test(about), 'the About box names the game');
    const ticksOpen = (await stats(page)).ticks;
    await new Promise((ok) => setTimeout(ok, 1000));
    check((await stats(page)).ticks === ticksOpen, 'no timer tick reaches the game while the box is shown');
    await press(page, 'Enter');
    await waitFor('OK closes the box and the timer runs again', async () =>
      !(await page.evaluate(() => document.getElementById('box').classList.contains('shown'))) &&
      (await stats(page)).ticks > ticksOpen + 5);
    await waitForFrame(page, ref.menu, 'the menu is as it was after the box');

    // Taps: "Options" with the mouse, then "Back" with a finger.
    await tap(page, 120, 199);
    await waitForFrame(page, ref.options, 'a click on "Options" shows the options screen the headless backend shows');
    await touch(page, 120, 274);
    await waitForFrame(page, ref.back, 'a touch on "Back" goes back to the menu');

    // Keys: the focus is on "Options" after "Back"; up to "Start", choose.
    await press(page, 'ArrowUp');
    await press(page, 'Enter');
    await waitFor('the game starts', async () => differing(await canvasRgb(page), ref.back) > 10000);
    for (const key of ['ArrowLeft', 'ArrowRight', 'ArrowLeft', 'ArrowRight']) {
      await new Promise((ok) => setTimeout(ok, 1500));
      await press(page, key, 400);
    }
    await new Promise((ok) => setTimeout(ok, 1500));
    await page.screenshot({path: path.join(out, 'play.png')});
    const playing = await stats(page);
    check(playing.ticks > 100, 'the timer runs (' + playing.ticks + ' ticks)');
    console.log('     sound: audio context ' + playing.audioState + ' at ' + playing.audioRate + ' Hz, ' +
                playing.audioBlocks + ' mixer blocks consumed, peak ' + playing.audioPeak);
    check(playing.audioState === 'running' ? playing.audioBlocks > 0 : playing.audioState !== 'closed',
          'the sound runs from the first gesture, or waits for the browser');
    if (playing.audioBlocks > 20) check(playing.audioPeak > 0, 'the blocks carry the music, not silence');

    // A hidden tab: no tick, and the game clock stands still; shown again,
    // the game goes on from where it was.
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => h});
      Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => (h ? 'hidden' : 'visible')});
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    const clock = () => page.evaluate(() => ({ms: Module._web_game_clock_ms(), ticks: Module.plimbo.ticks}));
    await setHidden(true);
    await new Promise((ok) => setTimeout(ok, 200));
    const hidden0 = await clock();
    await new Promise((ok) => setTimeout(ok, 1500));
    const hidden1 = await clock();
    check(hidden1.ms === hidden0.ms && hidden1.ticks === hidden0.ticks,
          'a hidden tab stops the game clock and the timer (' + hidden0.ms.toFixed(1) + ' ms, ' + hidden0.ticks + ' ticks)');
    await setHidden(false);
    await waitFor('the shown tab runs again', async () => (await clock()).ticks > hidden1.ticks + 10);

    const saved = await quitAndSave(page);
    const data = await playerFile(page, 'gvt_playerdata.dat');
    const score = data ? Buffer.from(data).readInt32LE(0) : -1;
    check(score > 0, 'the game scored (' + score + ' points, as kept in the player\'s data)');
    check((await playerFile(page, 'GVT_SavedGame.dat'))?.length === 19536, 'Quit\'n\'Save wrote the saved game');
    check(saved && saved.boxes.length === 1, 'no message box but the About box was shown');

    // A reload: the player's folder comes back from IndexedDB and the game resumes.
    await page.reload({waitUntil: 'load'});
    await waitFor('the reloaded page shows frames', async () => (await stats(page)).frames > 5);
    await new Promise((ok) => setTimeout(ok, 1500));
    const resumed = await canvasRgb(page);
    await page.screenshot({path: path.join(out, 'resumed.png')});
    check(differing(resumed, ref.menu) > 10000 && differing(resumed, ref.back) > 10000,
          'the reloaded page resumes the game, not the menu');
    const beforeSecondQuit = await stats(page);
    console.log('     sound after the reload: ' + beforeSecondQuit.audioState + ', ' + beforeSecondQuit.audioBlocks +
                ' mixer blocks consumed');
    await quitAndSave(page);
    const again = await playerFile(page, 'gvt_playerdata.dat');
    const score2 = again ? Buffer.from(again).readInt32LE(0) : -1;
    check(score2 >= score, 'the resumed game carried on from ' + score + ' points (now ' + score2 + ')');
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  for (const p of problems) console.log('     ' + p);
  check(problems.length === 0, 'no page error, console error or failed request');
  console.log(failures === 0 ? 'browser test passed' : failures + ' browser checks failed');
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log('FAIL ' + (e && e.stack || e));
  process.exit(1);
});
