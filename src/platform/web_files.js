// The player's folder (/player) in IndexedDB, in IDBFS's own database and
// record format. IDBFS's syncfs(false) makes storage a copy of this tab's
// folder, deleting what the tab does not hold; this store writes only the
// files that changed since they were loaded or last stored, and deletes only
// the files this tab deleted, so what another tab stored stays.
Module['plimboFiles'] = (function () {
  var root = '/player';
  var known = {};        // path -> {mode, contents}: storage as this tab last saw it
  var allowed = false;   // this tab plays the game (web_single.js)
  var busy = false, again = false;

  function stats() { return Module['plimbo'] = Module['plimbo'] || {}; }

  // The folder as it is now: every file and folder below the root.
  function localSet() {
    var out = {}, check = [root];
    while (check.length) {
      var dir = check.pop();
      FS.readdir(dir).forEach(function (name) {
        if (name === '.' || name === '..') return;
        var path = dir + '/' + name, st = FS.stat(path);
        if (FS.isDir(st.mode)) {
          out[path] = {mode: st.mode, timestamp: st.mtime};
          check.push(path);
        } else if (FS.isFile(st.mode)) {
          out[path] = {mode: st.mode, timestamp: st.mtime, contents: FS.readFile(path)};
        }
      });
    }
    return out;
  }

  function same(a, b) {
    if (!a || !b || a.mode !== b.mode) return false;
    if (!a.contents || !b.contents) return !a.contents && !b.contents;
    if (a.contents.length !== b.contents.length) return false;
    for (var i = 0; i < a.contents.length; i++) if (a.contents[i] !== b.contents[i]) return false;
    return true;
  }

  // Fills the folder from storage (IDBFS's load, which makes the folder a
  // copy of storage) and takes note of what is there.
  function load(done) {
    FS.syncfs(true, function (err) {
      if (err) console.warn('Plimbo 3D: the player files could not be loaded: ' + err);
      known = err ? {} : localSet();
      done(err);
    });
  }

  function store() {
    var s = stats();
    if (!allowed) {
      s.refusedStores = (s.refusedStores || 0) + 1;
      return;
    }
    if (busy) {
      again = true;
      return;
    }
    var now = localSet(), put = [], del = [];
    Object.keys(now).forEach(function (p) { if (!same(now[p], known[p])) put.push(p); });
    Object.keys(known).forEach(function (p) { if (!now[p]) del.push(p); });
    if (!put.length && !del.length) return;
    busy = true;
    again = false;
    s.syncing = true;
    var ended = false;
    var finish = function (err) {
      if (ended) return;
      ended = true;
      if (err) console.warn('Plimbo 3D: the player files could not be stored: ' + err);
      else {
        put.forEach(function (p) { known[p] = now[p]; });
        del.forEach(function (p) { delete known[p]; });
        s.syncs = (s.syncs || 0) + 1;
        s.storedFiles = (s.storedFiles || 0) + put.length;
        s.deletedFiles = (s.deletedFiles || 0) + del.length;
      }
      busy = false;
      s.syncing = false;
      if (again) store();
    };
    IDBFS.getDB(root, function (err, db) {
      if (err) return finish(err);
      var failed = null;
      try {
        var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        var files = tx.objectStore(IDBFS.DB_STORE_NAME);
        // Folders before their files; files before the folders they leave.
        put.sort().forEach(function (p) {
          var e = now[p], rec = {timestamp: e.timestamp, mode: e.mode};
          if (e.contents) rec.contents = e.contents;
          files.put(rec, p);
        });
        del.sort().reverse().forEach(function (p) { files.delete(p); });
        tx.oncomplete = function () { finish(failed); };
        tx.onerror = function (e) { failed = failed || (e.target && e.target.error) || 'error'; e.preventDefault(); };
        tx.onabort = function () { finish(failed || 'aborted'); };
      } catch (e) {
        finish(e);
      }
    });
  }

  return {
    load: load,
    store: store,
    setAllowed: function (on) { allowed = !!on; },
  };
})();
