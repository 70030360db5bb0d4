// Points the page's import map at three.js: at its public address, or at a
// copy named by ?three=FOLDER/ in the page's address (a folder laid out as
// the release is). The integrity hashes hold for either. When a script
// cannot load, the status line says so and how to work offline.
(function () {
  var three = window.vantrelThree;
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

  // A module script that cannot be fetched, or fails its integrity check,
  // fires "error" at its element; the event does not bubble, so it is caught
  // on the way down.
  window.addEventListener('error', function (event) {
    var target = event.target;
    if (!target || target.tagName !== 'SCRIPT' || window.vantrelViewer) return;
    var status = document.getElementById('vantrel-status');
    if (status) {
      status.insertAdjacentHTML('afterbegin',
        '<strong>three.js ' + three.release + ' could not be loaded from ' +
        base.replace(/&/g, '&amp;').replace(/</g, '&lt;') + '.</strong> ');
    }
  }, true);
})();
