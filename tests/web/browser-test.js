// The browser build in headless Chromium through puppeteer-core: the menu
// equals the headless backend's frame pixel for pixel (in the canvas and on
// the screen once scaled back), taps work the menu, keys start a game that
// scores, Quit'n'Save and a reload resume it, sound runs, and the page logs
// no error. Screenshots land in OUT_DIR.
//   node browser-test.js SITE_DIR NATIVE_SIM DATA_DIR OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {W, H, check, failed, sleep, readPng, differing, serveSite, launch, watch, waitFor, canvasRgb, waitForFrame,
       framePoint, touch, stats, playerFile} = require('./web_support.js');

const [siteDir, nativeSim, dataDir, outRoot] = process.argv.slice(2);
const out = path.join(outRoot, 'web-browser');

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

// ---- the page --------------------------------------------------------------------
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

async function tap(page, x, y) {
  const p = await framePoint(page, x, y);
  await page.mouse.move(p.x, p.y);
  // Down and up at once: far shorter than a game step, and still seen by one.
  await page.mouse.down();
  await page.mouse.up();
}

async function press(page, key, holdMs = 120) {
  await page.keyboard.down(key);
  await sleep(holdMs);
  await page.keyboard.up(key);
  await sleep(250);
}

// Quit'n'Save from play: the exit dialog, down to "Quit'n'Save", choose; then
// the page says the game ended once the player's folder is stored.
async function quitAndSave(page) {
  await press(page, 'Escape');
  await sleep(500);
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
  const server = await serveSite(path.resolve(siteDir));
  const url = server.url;
  const {browser, close} = await launch({width: 800, height: 1000, hasTouch: true});
  const problems = [];
  try {
    const page = await browser.newPage();
    watch(page, problems, 'page');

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
    await sleep(1000);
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
      await sleep(1500);
      await press(page, key, 400);
    }
    await sleep(1500);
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
    // The picture says so: the frame dimmed, as a desktop window in the
    // background shows it, put on the canvas as the tab goes.
    const brightness = (rgb) => rgb.reduce((sum, v) => sum + v, 0) / rgb.length;
    const beforeHiding = brightness(await canvasRgb(page));
    await setHidden(true);
    await sleep(200);
    const hidden0 = await clock();
    const pausedLight = brightness(await canvasRgb(page));
    check(pausedLight < beforeHiding * 0.75,
          'a hidden tab leaves the paused picture on the canvas (brightness ' + pausedLight.toFixed(1) + ' against ' +
          beforeHiding.toFixed(1) + ')');
    await sleep(1500);
    const hidden1 = await clock();
    check(hidden1.ms === hidden0.ms && hidden1.ticks === hidden0.ticks,
          'a hidden tab stops the game clock and the timer (' + hidden0.ms.toFixed(1) + ' ms, ' + hidden0.ticks + ' ticks)');
    await setHidden(false);
    await waitFor('the shown tab runs again', async () => (await clock()).ticks > hidden1.ticks + 10);
    check(brightness(await canvasRgb(page)) > pausedLight * 1.2, 'shown again, the game\'s own frames are back');

    const saved = await quitAndSave(page);
    const data = await playerFile(page, 'gvt_playerdata.dat');
    const score = data ? Buffer.from(data).readInt32LE(0) : -1;
    check(score > 0, 'the game scored (' + score + ' points, as kept in the player\'s data)');
    check((await playerFile(page, 'GVT_SavedGame.dat'))?.length === 19536, 'Quit\'n\'Save wrote the saved game');
    check(saved && saved.boxes.length === 1, 'no message box but the About box was shown');

    // A reload: the player's folder comes back from IndexedDB and the game resumes.
    await page.reload({waitUntil: 'load'});
    await waitFor('the reloaded page shows frames', async () => (await stats(page)).frames > 5);
    await sleep(1500);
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
    await close();
    server.close();
  }
  for (const p of problems) console.log('     ' + p);
  check(problems.length === 0, 'no page error, console error or failed request');
  console.log(failed() === 0 ? 'browser test passed' : failed() + ' browser checks failed');
  process.exit(failed() === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log('FAIL ' + (e && e.stack || e));
  process.exit(1);
});
