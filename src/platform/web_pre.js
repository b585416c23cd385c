// Before main: the player's folder mounted on IndexedDB and filled from it,
// so the game starts with the settings, scores and saved game of last time.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/player');
  FS.mount(IDBFS, {}, '/player');
  addRunDependency('player-files');
  FS.syncfs(true, function (err) {
    if (err) console.warn('Plimbo 3D: the player files could not be loaded: ' + err);
    removeRunDependency('player-files');
  });
});
