// One game per browser, as the desktop is one game per machine: the tab that
// plays holds a Web Lock (or, where locks are missing, answers a
// BroadcastChannel's roll call). A second tab waits with a notice and a
// button to take the game over; it never stores. The tab taken over stands
// still and stores nothing more; it takes the game back by loading again.
Module['plimboSingle'] = (function () {
  var NAME = 'plimbo3d-game';
  var TAKE_OVER = 'plimbo3d-take-over';  // sessionStorage: take over at the next load
  var started = false;                    // the game runs in this tab
  var onGranted = null;
  var channel = null, holding = false;

  function stats() { return Module['plimbo'] = Module['plimbo'] || {}; }
  function page() { return window['plimboPage']; }

  function granted() {
    holding = true;
    stats().owner = true;
    Module['plimboFiles'].setAllowed(true);
    if (started) return;
    started = true;
    onGranted();
  }

  // The game went to another tab.
  function lost() {
    if (!holding) return;
    holding = false;
    stats().owner = false;
    stats().takenOver = true;
    Module['plimboFiles'].setAllowed(false);
    if (runtimeInitialized) Module['_web_set_away'](1);
    else addOnPostRun(function () { if (!holding) Module['_web_set_away'](1); });  // lost while loading
    if (page()) page().showElsewhere(true, takeBack);
  }

  // A tab that played and lost the game loads again (its files and game
  // from storage) and takes the lock at the start.
  function takeBack() {
    try { sessionStorage.setItem(TAKE_OVER, '1'); } catch (e) {}
    location.reload();
  }

  function elsewhere() {
    stats().owner = false;
    if (page()) page().showElsewhere(false, takeOver);
  }

  var hold = function () { return new Promise(function () {}); };  // until the page goes

  function lock(options) {
    navigator.locks.request(NAME, options, function (l) {
      if (!l) {
        elsewhere();
        return null;
      }
      granted();
      return hold();
    }).catch(function (e) {
      // A lock taken by another tab ends our request with AbortError.
      lost();
    });
  }

  function takeOver() {
    if (navigator.locks) lock({steal: true});
    else {
      channel.postMessage('take');
      granted();
    }
  }

  function rollCall(steal) {
    channel = new BroadcastChannel(NAME);
    var answered = false;
    channel.onmessage = function (e) {
      if (e.data === 'who' && holding) channel.postMessage('here');
      else if (e.data === 'here') answered = true;
      else if (e.data === 'take') lost();
    };
    if (steal) {
      takeOver();
      return;
    }
    channel.postMessage('who');
    setTimeout(function () {
      if (answered) elsewhere();
      else granted();
    }, 300);
  }

  return {
    // Calls `then` once this tab may play: at once when no other tab plays,
    // otherwise after the player took the game over.
    start: function (then) {
      onGranted = then;
      var steal = false;
      try {
        steal = sessionStorage.getItem(TAKE_OVER) === '1';
        sessionStorage.removeItem(TAKE_OVER);
      } catch (e) {}
      if (navigator.locks) lock(steal ? {steal: true} : {ifAvailable: true});
      else if (typeof BroadcastChannel !== 'undefined') rollCall(steal);
      else granted();  // nothing to find another tab by
    },
    takeOver: takeOver,
  };
})();
