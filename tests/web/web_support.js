// What the browser tests share: the checks' tally, PNG reading, the site
// served by scripts/serve-web.py, Chromium through puppeteer-core, and the
// page's canvas, taps and player files.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {spawn} = require('child_process');
const puppeteer = require('puppeteer-core');

const W = 240, H = 320;
const STEP_TIMEOUT = 60000;  // generous: a busy two-core machine

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
  return ok;
}
const failed = () => failures;
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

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

// ---- the site, served as a player serves it (scripts/serve-web.py) ---------------
// Resolves to {url, requests, close}: `requests` grows by one {method, path,
// status, encoding, bytes} a request the server answered.
function serveSite(siteDir) {
  const script = path.join(__dirname, '..', '..', 'scripts', 'serve-web.py');
  const child = spawn('python3', [script, siteDir, '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  const requests = [];
  let buffered = '';
  return new Promise((resolve, reject) => {
    let url = null;
    child.on('exit', (code) => { if (!url) reject(new Error('the site server ended (' + code + ')')); });
    child.stdout.on('data', (chunk) => {
      buffered += chunk.toString();
      let nl;
      while ((nl = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, nl);
        buffered = buffered.slice(nl + 1);
        if (!url) {
          url = line.trim();
          resolve({url, requests, close: () => child.kill()});
          continue;
        }
        const [method, p, status, encoding, bytes] = line.split(' ');
        requests.push({method, path: p, status: +status, encoding, bytes: +bytes});
      }
    });
  });
}

// ---- the browser ----------------------------------------------------------------
async function launch(viewport) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'plimbo-web-profile-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile,
                '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
                '--disable-backgrounding-occluded-windows', '--window-size=' + viewport.width + ',' + viewport.height];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', args, headless: true,
                                          defaultViewport: viewport, protocolTimeout: 180000});
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {browser, close};
}

// Page errors, console errors and failed requests, gathered for the end.
function watch(page, problems, name) {
  page.setDefaultTimeout(STEP_TIMEOUT);
  page.on('pageerror', (e) => problems.push(name + ': page error: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(name + ': console error: ' + m.text()); });
  page.on('requestfailed', (r) => problems.push(name + ': request failed: ' + r.url()));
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
    await sleep(100);
  }
}

// ---- the page ---------------------------------------------------------------------
async function canvasRgb(page) {
  const rgba = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  const px = Buffer.alloc(W * H * 3);
  for (let i = 0; i < W * H; i++) for (let k = 0; k < 3; k++) px[i * 3 + k] = rgba[i * 4 + k];
  return px;
}

async function waitForFrame(page, ref, what) {
  let last = null;
  const r = await waitFor(what, async () => {
    last = await canvasRgb(page);
    return differing(last, ref) === 0;
  });
  if (r) check(true, what);
  else console.log('     ' + differing(last, ref) + ' bytes differ from the frame looked for');
  return !!r;
}

// The frame once two looks a game step or more apart agree: a still screen.
async function stillFrame(page, what) {
  let last = await canvasRgb(page);
  const r = await waitFor(what, async () => {
    await sleep(150);
    const now = await canvasRgb(page);
    const same = differing(now, last) === 0;
    last = now;
    return same;
  });
  return r ? last : null;
}

// Where the middle of the frame's pixel (x, y) is on the page.
async function framePoint(page, x, y) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return {x: b.x, y: b.y, s: b.width / 240};
  });
  return {x: r.x + (x + 0.5) * r.s, y: r.y + (y + 0.5) * r.s};
}

async function touch(page, x, y, holdMs = 0) {
  const p = await framePoint(page, x, y);
  await page.touchscreen.touchStart(p.x, p.y);
  if (holdMs) await sleep(holdMs);
  await page.touchscreen.touchEnd();
}

const stats = (page) => page.evaluate(() => Object.assign({}, Module.plimbo, {boxes: (Module.plimbo.boxes || []).slice()}));
const playerFile = (page, name) => page.evaluate((n) => {
  try { return Array.from(FS.readFile('/player/' + n)); } catch (e) { return null; }
}, name);

// What IndexedDB holds for the player's folder: file name -> bytes.
const storedFiles = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('/player');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result, out = {};
    if (!db.objectStoreNames.contains('FILE_DATA')) {
      db.close();
      resolve(out);
      return;
    }
    const cursor = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA').openCursor();
    cursor.onsuccess = () => {
      const c = cursor.result;
      if (!c) {
        db.close();
        resolve(out);
        return;
      }
      if (c.value && c.value.contents) out[c.key.replace(/^\/player\//, '')] = Array.from(c.value.contents);
      c.continue();
    };
  };
}));

module.exports = {W, H, STEP_TIMEOUT, check, failed, sleep, readPng, differing, serveSite, launch, watch, waitFor,
                  canvasRgb, waitForFrame, stillFrame, framePoint, touch, stats, playerFile, storedFiles};
