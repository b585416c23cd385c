// Before main: the player's folder mounted on IndexedDB and, once this tab
// may play (web_single.js), filled from it, so the game starts with the
// settings, scores and saved game of last time.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/player');
  FS.mount(IDBFS, {}, '/player');
  addRunDependency('player-files');
  Module['plimboSingle'].start(function () {
    Module['plimboFiles'].load(function () { removeRunDependency('player-files'); });
  });
});
