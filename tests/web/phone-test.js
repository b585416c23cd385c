// The site on a phone in headless Chromium: a Pixel 5's page (touch, no
// keyboard). The picture fills the width and stays crisp, with its buttons
// beside it; the site is installable; the menu's screens, Key set-up's
// "Press a key" and a whole game are worked by taps, the Menu button and the
// back gesture; the left on-screen key turns Plimbo as the Left key does;
// Quit'n'Save and a reload resume; the page plays offline and takes a new
// build; two tabs never erase each other's files. Screenshots land in OUT_DIR.
//   node phone-test.js SITE_DIR NATIVE_SIM DATA_DIR OUT_DIR
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');
const {execFileSync} = require('child_process');
const {W, check, failed, sleep, differing, serveSite, launch, watch, waitFor, canvasRgb, waitForFrame,
       stillFrame, touch, stats, playerFile, storedFiles} = require('./web_support.js');

const [siteDir, nativeSim, dataDir, outRoot] = process.argv.slice(2);
const out = path.join(outRoot, 'web-phone');
const PIXEL5 = {width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true};
const PHONE_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 5) AppleWebKit/537.36 (KHTML, like Gecko) ' +
                 'Chrome/124.0.0.0 Mobile Safari/537.36';

// The frame's buttons and keys (240 × 320).
const START = [120, 163], OPTIONS = [120, 199], KEY_SETUP = [120, 227], TURN_LEFT_ROW = [84, 37];
const PLAY_MUSIC = [25, 104], DIALOG_YES = [45, 214], QUIT_AND_SAVE = [120, 283];
const LEFT_KEY = [25 + 14, 187 + 14];  // inside the left on-screen key, whose corner is (25, 187)
// Marks the checks that need the game's side of touch play (the on-screen
// keys, a tap leaving "Press a key").
const GAME_TOUCH = ' [the game\'s touch keys]';

// The saved game's player: grid cell and direction.
function savedPlayer(bytes) {
  const b = Buffer.from(bytes);
  return {gridX: b.readInt32LE(19208), gridZ: b.readInt32LE(19212), direction: b.readInt32LE(19252)};
}

// The headless backend's game: Start, then (with `key`) a press of it at the
// first junction, then Quit'n'Save; the player as saved.
function simulatedTurn(key) {
  const dir = path.join(out, 'sim');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.cpSync(dataDir, dir, {recursive: true});
  const lines = ['60 stylus down 120 163', '64 stylus up'];
  if (key) lines.push('250 key ' + key + ' down', '257 key ' + key + ' up');
  lines.push('330 key 27 down', '333 key 27 up', '350 key 40 down', '353 key 40 up', '370 key 13 down', '373 key 13 up');
  fs.writeFileSync(path.join(out, 'turn.txt'), lines.join('\n') + '\n');
  execFileSync(nativeSim, ['--dir', dir, '--ticks', '430', '--script', path.join(out, 'turn.txt')]);
  return savedPlayer(fs.readFileSync(path.join(dir, 'GVT_SavedGame.dat')));
}

// A copy of the site to serve, which the test may rebuild as a new version.
function siteCopy() {
  const dir = path.join(out, 'site');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.cpSync(siteDir, dir, {recursive: true});
  return dir;
}

const rectOf = (page, sel) => page.evaluate((s) => {
  const e = document.querySelector(s);
  if (!e) return null;
  const r = e.getBoundingClientRect();
  return {x: r.x, y: r.y, width: r.width, height: r.height, shown: getComputedStyle(e).display !== 'none'};
}, sel);
const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const shown = (page, id) => page.evaluate((i) => document.getElementById(i).classList.contains('shown'), id);

async function tapButton(page, sel) {
  const r = await rectOf(page, sel);
  await page.touchscreen.tap(r.x + r.width / 2, r.y + r.height / 2);
}

// Quit'n'Save by taps from play: the Menu button, then the dialog's button;
// the page says the game ended once the player's folder is stored.
async function quitAndSaveByTaps(page, shot) {
  await tapButton(page, '#menu');
  await sleep(700);
  if (shot) await page.screenshot({path: shot});
  await touch(page, ...QUIT_AND_SAVE, 80);
  return waitFor('the game ends after Quit\'n\'Save', async () => {
    const st = await stats(page);
    return st.ended && !st.syncing ? st : null;
  });
}

async function startGameByTap(page, menu) {
  await touch(page, ...START, 80);
  return waitFor('a tap on "Start" starts the game', async () => differing(await canvasRgb(page), menu) > 10000);
}

// The picture's place for one page size.
async function layoutCase(page, name, viewport) {
  await page.setViewport(viewport);
  await sleep(300);
  const c = await rectOf(page, '#canvas'), dpr = viewport.deviceScaleFactor;
  const portrait = viewport.height >= viewport.width;
  const share = portrait ? c.width / viewport.width : c.height / viewport.height;
  check(share >= 0.85, name + ': the picture takes ' + (share * 100).toFixed(1) + ' % of the ' +
        (portrait ? 'width' : 'height'));
  const devW = c.width * dpr, devX = c.x * dpr, devY = c.y * dpr;
  // The page reports its boxes in 64ths of a CSS pixel: near enough.
  const near = (v) => Math.abs(v - Math.round(v)) < 0.05;
  const whole = near(devW) && Math.round(devW) % W === 0;
  const onPixels = [devW, devX, devY].every(near);
  check(onPixels, name + ': the picture lies on whole device pixels (' + devW.toFixed(2) + ' wide, ' +
        (whole ? Math.round(devW) / W + ' to a game pixel' : 'the nearest crisp scale') + ')');
  const buttons = [await rectOf(page, '#menu'), await rectOf(page, '#fullscreen')];
  check(buttons.every((b) => !overlaps(b, c) && b.x >= 0 && b.y >= 0 && b.x + b.width <= viewport.width &&
                              b.y + b.height <= viewport.height),
        name + ': the Menu and full-screen buttons are on the page, outside the picture');
  check(!(await rectOf(page, '#portrait')).shown, name + ': no notice to turn the phone');
  return {share, whole};
}

// The server's answers to what no page asks: a path out of the site, a
// compressed copy by name, a browser that takes no encoding.
function rawGet(url, pathName, encoding) {
  return new Promise((resolve, reject) => {
    const u = new URL(url);
    const req = http.request({host: u.hostname, port: u.port, path: pathName,
                              headers: encoding ? {'Accept-Encoding': encoding} : {}}, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({status: res.statusCode, encoding: res.headers['content-encoding'] || null,
                                   body: Buffer.concat(parts)}));
    });
    req.on('error', reject);
    req.end();
  });
}

async function serverChecks(url, site) {
  const outside = await rawGet(url, '/../turn.txt');  // beside the site, written above
  const escaped = await rawGet(url, '/%2e%2e/%2e%2e/etc/passwd');
  const copy = await rawGet(url, '/index.js.gz', 'gzip');
  check(outside.status === 404 && escaped.status === 404 && copy.status === 404,
        'the server keeps to the site and sends compressed copies only as encodings');
  const plain = await rawGet(url, '/index.js', 'br;q=0, gzip;q=0');
  check(plain.encoding === null && plain.body.equals(fs.readFileSync(path.join(site, 'index.js'))),
        'a browser that takes no encoding gets the file as it is');
  const gz = await rawGet(url, '/index.js', 'gzip');
  check(gz.encoding === 'gzip' && zlib.gunzipSync(gz.body).equals(plain.body), 'the gzip copy is the same file');
}

async function main() {
  fs.mkdirSync(out, {recursive: true});
  const turnedLeft = simulatedTurn(37), goneOn = simulatedTurn(0);
  check(turnedLeft.direction !== goneOn.direction, 'the headless game turns at the first junction with the Left key');
  const site = siteCopy();
  const server = await serveSite(site);
  const url = server.url;
  await serverChecks(url, site);
  const {browser, close} = await launch(PIXEL5);
  const problems = [];
  try {
    const page = await browser.newPage();
    watch(page, problems, 'tab A');
    await page.setUserAgent(PHONE_UA);
    await page.setViewport(PIXEL5);
    const cdp = await page.createCDPSession();

    // ---- the first visit, and what it costs ----
    const served = server.requests.length;
    await page.goto(url, {waitUntil: 'load'});
    await waitFor('a first frame is shown', async () => (await stats(page)).frames > 0);
    const cacheName = await waitFor('the service worker holds the site', () => page.evaluate(async () => {
      if (!navigator.serviceWorker.controller) return null;
      const names = (await caches.keys()).filter((n) => n.startsWith('plimbo3d-'));
      if (names.length !== 1) return null;
      const held = await (await caches.open(names[0])).keys();
      return held.some((r) => r.url.endsWith('/index.data')) ? names[0] : null;
    }));
    const worker = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
    check(cacheName && worker.includes("'" + cacheName + "'"), 'the cache is named after this build (' + cacheName + ')');
    const firstVisit = server.requests.slice(served);
    const bytes = firstVisit.reduce((n, r) => n + r.bytes, 0);
    const raw = ['index.html', 'index.js', 'index.wasm', 'index.data'].reduce((n, f) => n + fs.statSync(path.join(site, f)).size, 0);
    console.log('     the first visit: ' + firstVisit.length + ' requests, ' + bytes + ' bytes of bodies (the game\'s four files ' +
                raw + ' bytes uncompressed)');
    for (const f of ['/index.wasm', '/index.data', '/index.js']) {
      const r = firstVisit.find((q) => q.path === f && q.status === 200);
      check(r && (r.encoding === 'br' || r.encoding === 'gzip'), f + ' arrives precompressed (' + (r ? r.encoding : 'not sent') + ')');
    }
    check(firstVisit.filter((r) => r.status === 200 && r.path === '/index.data').length === 1,
          'the service worker takes the big data file without loading it again');

    // ---- the page's layout on phones ----
    const menu = await stillFrame(page, 'the menu stands still');
    await page.screenshot({path: path.join(out, 'menu.png')});
    const p5 = await layoutCase(page, 'Pixel 5 upright', PIXEL5);
    check(p5.whole, 'Pixel 5 upright: a whole number of device pixels to a game pixel');
    await layoutCase(page, 'iPhone 13 upright', {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    await layoutCase(page, 'Pixel 5 on its side', {width: 851, height: 393, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true});
    await page.setViewport(PIXEL5);
    await sleep(300);
    check(!!(await page.$('::-p-aria(Menu)')), 'a button named "Menu" is on the page');

    // ---- installable ----
    const inst = await cdp.send('Page.getInstallabilityErrors');
    const errs = inst.installabilityErrors.map((e) => e.errorId + (e.errorArguments || []).map((a) => ' ' + a.name + '=' + a.value).join(''));
    check(errs.length === 0, 'Chromium finds the site installable' + (errs.length ? ' (' + errs.join('; ') + ')' : ''));
    const manifest = await cdp.send('Page.getAppManifest');
    check(manifest.errors.length === 0 && /"name": "Plimbo 3D"/.test(manifest.data),
          'the manifest reads without error and names the game');

    // ---- the menu's screens by taps, the Menu button and the back gesture ----
    await touch(page, ...OPTIONS, 80);
    await waitFor('a tap on "Options" opens the options', async () => differing(await canvasRgb(page), menu) > 1000);
    const options = await stillFrame(page, 'the options stand still');
    await touch(page, ...KEY_SETUP, 80);
    await waitFor('a tap on "Key set-up" opens it', async () => differing(await canvasRgb(page), options) > 1000);
    const keys = await stillFrame(page, 'Key set-up stands still');
    const settingsBefore = await playerFile(page, 'gvt.ini');
    const askForKey = async () => {
      await touch(page, ...TURN_LEFT_ROW, 80);
      await waitFor('choosing "Turn left" asks for a key', async () => differing(await canvasRgb(page), keys) > 1000);
      await sleep(600);
    };
    await askForKey();
    await touch(page, 210, 147, 80);  // off every button
    await waitForFrame(page, keys, 'a tap leaves "Press a key" for Key set-up' + GAME_TOUCH);
    if (differing(await canvasRgb(page), keys) !== 0) await tapButton(page, '#menu');
    await waitFor('Key set-up again', async () => differing(await canvasRgb(page), keys) === 0);
    await askForKey();
    await tapButton(page, '#menu');
    await waitForFrame(page, keys, 'the Menu button leaves "Press a key"');
    check(JSON.stringify(await playerFile(page, 'gvt.ini')) === JSON.stringify(settingsBefore), 'the binding is kept');
    await tapButton(page, '#menu');
    await waitForFrame(page, options, 'the Menu button goes back from Key set-up to the options');
    await page.evaluate(() => history.back());
    await waitForFrame(page, menu, 'the back gesture goes back from the options to the menu');
    check(await page.evaluate(() => location.href) === url, 'the back gesture stays on the page');

    // ---- a game by touch ----
    await startGameByTap(page, menu);
    await sleep(3800);  // Plimbo runs to the first junction and waits
    await touch(page, ...LEFT_KEY, 150);
    await sleep(2500);
    await page.screenshot({path: path.join(out, 'play.png')});
    const ended = await quitAndSaveByTaps(page, path.join(out, 'exit-dialog.png'));
    const saved = await playerFile(page, 'GVT_SavedGame.dat');
    check(ended && saved && saved.length === 19536, 'Quit\'n\'Save by taps from the Menu button saves the game');
    if (saved) {
      const p = savedPlayer(saved);
      // How far along the new corridor Plimbo got depends on the page's own
      // timing; the turn shows in his heading and in the row he left the
      // junction by, on the side the Left key takes him.
      const along = (a) => Math.sign(a.gridX - goneOn.gridX) + 3 * Math.sign(a.gridZ - goneOn.gridZ);
      check(p.direction === turnedLeft.direction && along(p) === along(turnedLeft) && along(p) !== 0 &&
            (p.gridX === turnedLeft.gridX || p.gridZ === turnedLeft.gridZ),
            'a tap on the left on-screen key turns Plimbo at the junction as the Left key does (direction ' +
            p.direction + ' at ' + p.gridX + ',' + p.gridZ + '; the key: ' + turnedLeft.direction + ' at ' +
            turnedLeft.gridX + ',' + turnedLeft.gridZ + ')' + GAME_TOUCH);
    }
    await page.reload({waitUntil: 'load'});
    await waitFor('the reloaded page shows frames', async () => (await stats(page)).frames > 5);
    await sleep(1000);
    check(differing(await canvasRgb(page), menu) > 10000, 'the reloaded page resumes the game');
    await quitAndSaveByTaps(page, null);

    // ---- offline ----
    await cdp.send('Network.clearBrowserCache');
    await page.setOfflineMode(true);
    const asked = server.requests.length;
    await page.reload({waitUntil: 'load'});
    await waitFor('the page offline shows frames', async () => (await stats(page)).frames > 5);
    await sleep(1000);
    const t0 = (await stats(page)).ticks;
    await sleep(1500);
    check(differing(await canvasRgb(page), menu) > 10000 && (await stats(page)).ticks > t0 + 20,
          'with no network and no HTTP cache, a reload plays the game on');
    // The browser's own check for a new service worker goes out regardless.
    const wanted = server.requests.slice(asked).filter((r) => r.path !== '/sw.js').map((r) => r.path);
    check(wanted.length === 0, 'nothing but the worker\'s update check was asked of the network' +
          (wanted.length ? ' (' + wanted.join(' ') + ')' : ''));
    await page.setOfflineMode(false);

    // ---- two tabs ----
    const pageB = await browser.newPage();
    watch(pageB, problems, 'tab B');
    await pageB.setUserAgent(PHONE_UA);
    await pageB.setViewport(PIXEL5);
    const storedBeforeB = await storedFiles(page);
    await pageB.goto(url, {waitUntil: 'load'});
    await waitFor('a second tab says the game is open elsewhere', () => shown(pageB, 'elsewhere'));
    await sleep(1000);
    const b0 = await stats(pageB);
    check(b0.owner === false && b0.frames === 0 && /already open/.test(await pageB.evaluate(() => document.getElementById('elsewhere-text').textContent)),
          'the second tab waits with a notice and does not start the game');
    await pageB.screenshot({path: path.join(out, 'second-tab.png')});
    await tapButton(pageB, '#elsewhere-take');
    await waitFor('the first tab hears it was taken over', () => shown(page, 'elsewhere'));
    await waitFor('the tab that took over starts the game', async () => (await stats(pageB)).frames > 5);
    check(JSON.stringify(await storedFiles(pageB)) === JSON.stringify(storedBeforeB), 'the waiting tab stored nothing');
    const aFiles = await page.evaluate(() => {
      FS.writeFile('/player/gvt.ini', 'not to be stored');
      Module.plimboFiles.store();
      return Module.plimbo.refusedStores || 0;
    });
    await sleep(500);
    check(aFiles > 0 && JSON.stringify(await storedFiles(page)) === JSON.stringify(storedBeforeB),
          'the tab taken over stores nothing');

    // Tab B plays and Quit'n'Saves.
    await pageB.bringToFront();
    await sleep(1000);
    const bMenu = await canvasRgb(pageB);
    if (differing(bMenu, menu) < 20000) await startGameByTap(pageB, bMenu);  // no saved game: the menu
    await sleep(1500);
    await quitAndSaveByTaps(pageB, null);
    const afterB = await storedFiles(pageB);
    check(['GVT_SavedGame.dat', 'gvt.ini', 'gvt_playerdata.dat'].every((n) => afterB[n]),
          'storage holds B\'s saved game, settings and player data');

    // Tab A takes the game back: it loads B's files, then changes one option.
    await page.bringToFront();
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), tapButton(page, '#elsewhere-take')]);
    await waitFor('the tab that took back starts the game', async () => (await stats(page)).frames > 5);
    await waitFor('and the other hears it', () => shown(pageB, 'elsewhere'));
    check(JSON.stringify(await playerFile(page, 'gvt_playerdata.dat')) === JSON.stringify(afterB['gvt_playerdata.dat']),
          'the tab that takes over loads the files from storage first');
    // A file another tab stored since this one loaded.
    await page.evaluate(() => new Promise((ok, fail) => {
      const open = indexedDB.open('/player');
      open.onsuccess = () => {
        const tx = open.result.transaction(['FILE_DATA'], 'readwrite');
        tx.objectStore('FILE_DATA').put({timestamp: new Date(), mode: 33206, contents: new Uint8Array([1, 2, 3])},
                                        '/player/other-tab.dat');
        tx.oncomplete = () => { open.result.close(); ok(); };
        tx.onerror = () => fail(tx.error);
      };
    }));
    await sleep(1000);
    await tapButton(page, '#menu');  // the resumed game's exit dialog: Yes, to the menu
    await sleep(700);
    await touch(page, ...DIALOG_YES, 80);
    await sleep(1500);
    const aMenu = await stillFrame(page, 'the dialog\'s "Yes" goes to the menu');
    check(aMenu && differing(aMenu, menu) < 20000, 'the dialog\'s "Yes" goes to the menu');
    const before = await stats(page), storedA = await storedFiles(page);
    await touch(page, ...OPTIONS, 80);
    await sleep(800);
    await touch(page, ...PLAY_MUSIC, 80);
    await sleep(500);
    await tapButton(page, '#menu');  // back to the menu, which keeps the settings
    const afterA = await waitFor('the option is stored', async () => {
      const st = await stats(page);
      if (st.syncing || st.syncs === before.syncs) return null;
      const s = await storedFiles(page);
      return JSON.stringify(s['gvt.ini']) !== JSON.stringify(storedA['gvt.ini']) ? {st, s} : null;
    });
    if (afterA) {
      check(afterA.s['other-tab.dat'] && afterA.s['gvt_playerdata.dat'],
            'a store keeps the files another tab stored (and the player data)');
      check(afterA.st.storedFiles - before.storedFiles === 1, 'the store wrote the one file that changed (' +
            (afterA.st.storedFiles - before.storedFiles) + ')');
    }
    await pageB.close();

    // Where a browser has no Web Locks, the tabs find each other over a
    // BroadcastChannel (a context of its own: storage of its own).
    const context = await browser.createBrowserContext();
    const noLocks = async (name) => {
      const p = await context.newPage();
      watch(p, problems, name);
      await p.setUserAgent(PHONE_UA);
      await p.setViewport(PIXEL5);
      await p.evaluateOnNewDocument(() => Object.defineProperty(Navigator.prototype, 'locks', {get: () => undefined}));
      await p.goto(url, {waitUntil: 'load'});
      return p;
    };
    const c1 = await noLocks('tab C');
    await waitFor('without locks, the first tab starts the game', async () => (await stats(c1)).frames > 5);
    const c2 = await noLocks('tab D');
    await waitFor('without locks, a second tab says the game is open elsewhere', () => shown(c2, 'elsewhere'));
    check((await stats(c2)).frames === 0, 'without locks, the second tab does not start the game');
    await tapButton(c2, '#elsewhere-take');
    await waitFor('without locks, the first tab hears it was taken over', () => shown(c1, 'elsewhere'));
    await waitFor('without locks, the tab that took over starts the game', async () => (await stats(c2)).frames > 5);
    check((await stats(c1)).owner === false && (await stats(c2)).owner === true, 'without locks, one tab plays');
    await context.close();

    // ---- a new build reaches the player on the next visit ----
    const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
    fs.writeFileSync(path.join(site, 'index.html'), html.replace('</body>', '<!-- the next build -->\n</body>'));
    execFileSync('python3', [path.join(__dirname, '..', '..', 'packaging', 'web', 'finish_site.py'), site, path.join(out, 'no-root')]);
    const newName = 'plimbo3d-' + /plimbo3d-([0-9a-f]+)/.exec(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'))[1];
    check(newName !== cacheName, 'a new build names a new cache');
    await page.reload({waitUntil: 'load'});
    await waitFor('the new build\'s cache replaces the old one', () => page.evaluate(async (n) => {
      const names = (await caches.keys()).filter((k) => k.startsWith('plimbo3d-'));
      return names.length === 1 && names[0] === n;
    }, newName));
    await page.reload({waitUntil: 'load'});
    check(await page.evaluate(() => document.documentElement.outerHTML.includes('the next build')),
          'the next visit loads the new build');
  } finally {
    await close();
    server.close();
  }
  for (const p of problems) console.log('     ' + p);
  check(problems.length === 0, 'no page error, console error or failed request');
  console.log(failed() === 0 ? 'phone test passed' : failed() + ' phone checks failed');
  process.exit(failed() === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log('FAIL ' + (e && e.stack || e));
  process.exit(1);
});
