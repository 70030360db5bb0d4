// Starts the page's viewer. The status line says one thing at a time, and
// the viewer removes it when the scene shows.
//
// A page that embeds three.js (window.vantrelThree.embedded) holds the
// viewer and three.js as one gzip'd module in #vantrel-program: it is opened
// with the browser's DecompressionStream and imported from a blob address
// once the document is parsed. Nothing is fetched.
//
// Otherwise the page's import map points at three.js at its public address,
// or at a copy named by ?three=FOLDER/ in the page's address (a folder laid
// out as the release is); the integrity hashes hold for either. When a
// script cannot load, the status line says so and how to work offline.
(function () {
  var three = window.vantrelThree;
  function say(html) {
    var status = document.getElementById('vantrel-status');
    if (status) status.innerHTML = html;
  }
  function escape(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;');
  }
  window.vantrelSay = say;

  if (three.embedded) {
    var program = document.getElementById('vantrel-program');
    if (typeof DecompressionStream !== 'function') {
      say('<strong>This browser cannot open the page:</strong> it has no DecompressionStream ' +
        '(Chromium 80, Firefox 113, Safari 16.4 or later have it).');
      return;
    }
    say('Unpacking the viewer…');
    var text = program.textContent;
    program.textContent = '';
    var bytes;
    if (Uint8Array.fromBase64) {
      bytes = Uint8Array.fromBase64(text.trim());
    } else {
      var binary = atob(text.trim());
      bytes = new Uint8Array(binary.length);
      for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    }
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    var unpacked = new Response(stream).blob();
    var parsed = new Promise(function (resolve) {
      if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', resolve);
      else resolve();
    });
    Promise.all([unpacked, parsed]).then(function (results) {
      var url = URL.createObjectURL(new Blob([results[0]], { type: 'text/javascript' }));
      return import(url);
    }).catch(function (error) {
      if (window.vantrelViewer) return;  // the viewer reports its own errors
      say('<strong>The viewer could not be unpacked:</strong> ' + escape(error.message));
    });
    return;
  }

  var base = new URLSearchParams(location.search).get('three') || three.address;
  if (base.charAt(base.length - 1) !== '/') base += '/';
  base = new URL(base, location.href).href;
  var map = {
    imports: {
      'three': base + 'build/three.module.js',
      'three/addons/': base + 'examples/jsm/'
    },
    integrity: {}
  };
  for (var file in three.files) map.integrity[base + file] = three.files[file];
  var element = document.createElement('script');
  element.type = 'importmap';
  element.textContent = JSON.stringify(map);
  document.currentScript.after(element);
  say('Loading three.js ' + three.release + ' from ' + escape(base) + '…');

  // A module script that cannot be fetched, or fails its integrity check,
  // fires "error" at its element; the event does not bubble, so it is caught
  // on the way down.
  window.addEventListener('error', function (event) {
    var target = event.target;
    if (!target || target.tagName !== 'SCRIPT' || window.vantrelViewer) return;
    say('<strong>three.js ' + three.release + ' could not be loaded from ' + escape(base) + '.</strong> ' +
      'Offline: put three.js beside this page (<code>npm install three@' + three.release +
      '</code> makes <code>node_modules/three</code>), serve the folder ' +
      '(<code>python3 -m http.server</code>) and open this page from there with ' +
      '<code>?three=node_modules/three/</code> after its address.');
  }, true);
})();
