// The least reader engine: reads its launch parameters from the address,
// loads the book's "book.json" (title, pages in order; without it the book's
// "index.html") and shows one page at a time in the book's theme. A page is
// parsed in a separate, inert document and only harmless markup is taken
// over: no script, no event attribute, no frame, no address outside the
// book's folder.
(function () {
  'use strict';

  var REMOVED = ['script', 'noscript', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'base', 'meta',
                 'link', 'template', 'portal', 'form', 'animate', 'set', 'animatemotion', 'animatetransform',
                 'foreignobject', 'handler', 'use'];
  var ADDRESSES = ['src', 'href', 'xlink:href', 'poster', 'background', 'action', 'formaction', 'data', 'srcset',
                   'ping', 'cite', 'longdesc', 'manifest', 'lowsrc', 'dynsrc'];

  function launchParameters() {
    var fragment = window.location.hash || '';
    var at = fragment.indexOf('?');
    var query = at < 0 ? (window.location.search || '').replace(/^\?/, '') : fragment.substring(at + 1);
    var values = {};
    query.split('&').forEach(function (pair) {
      if (!pair)
        return;
      var eq = pair.indexOf('=');
      var name = eq < 0 ? pair : pair.substring(0, eq);
      var value = eq < 0 ? '' : pair.substring(eq + 1);
      try {
        values[decodeURIComponent(name)] = decodeURIComponent(value);
      } catch (e) {
        values[name] = '';
      }
    });
    return values;
  }

  function fileUrl(path) {
    return 'file://' + path.split('/').map(encodeURIComponent).join('/');
  }

  // file: replies come with status 0; a missing file gives an error or no text.
  function read(url, done) {
    var request = new XMLHttpRequest();
    request.onload = function () {
      var ok = request.status === 200 || (request.status === 0 && request.responseText.length > 0);
      done(ok ? request.responseText : null);
    };
    request.onerror = function () { done(null); };
    try {
      request.open('GET', url);
      request.send();
    } catch (e) {
      done(null);
    }
  }

  function insideBook(address, bookUrl) {
    return address.protocol === 'file:' && address.href.indexOf(bookUrl) === 0 && address.href.indexOf('/../') < 0;
  }

  function makeInert(body, pageUrl, bookUrl) {
    REMOVED.forEach(function (name) {
      var found = body.getElementsByTagName(name);
      for (var i = found.length - 1; i >= 0; --i)
        found[i].parentNode.removeChild(found[i]);
    });
    var all = body.getElementsByTagName('*');
    for (var i = 0; i < all.length; ++i) {
      var element = all[i];
      for (var a = element.attributes.length - 1; a >= 0; --a) {
        var name = element.attributes[a].name.toLowerCase();
        var value = element.attributes[a].value;
        if (name.indexOf('on') === 0 || (name === 'style' && /url\s*\(|expression|@import/i.test(value))) {
          element.removeAttribute(element.attributes[a].name);
        } else if (ADDRESSES.indexOf(name) >= 0) {
          var keep = false;
          if (name === 'src' && element.localName === 'img') {
            try {
              var address = new URL(value, pageUrl);
              keep = insideBook(address, bookUrl);
              if (keep)
                element.setAttribute('src', address.href);
            } catch (e) {
              keep = false;
            }
          }
          if (!keep)
            element.removeAttribute(element.attributes[a].name);
        }
      }
    }
  }

  var state = { pages: [], index: 0, bookUrl: '', shown: 0 };
  var pageBox = document.getElementById('page');
  var prev = document.getElementById('prev');
  var next = document.getElementById('next');

  function show(index) {
    if (index < 0 || index >= state.pages.length)
      return;
    var pageUrl = new URL(state.pages[index], state.bookUrl).href;
    document.body.setAttribute('data-state', 'loading');
    prev.disabled = true;
    next.disabled = true;
    var request = ++state.shown;
    // A page named outside the book's folder is never read.
    var reader = insideBook(new URL(pageUrl), state.bookUrl) ? read : function (url, done) { done(null); };
    reader(pageUrl, function (text) {
      if (request !== state.shown)
        return;
      state.index = index;
      var parsed = new DOMParser().parseFromString(text || '', 'text/html');
      makeInert(parsed.body, pageUrl, state.bookUrl);
      while (pageBox.firstChild)
        pageBox.removeChild(pageBox.firstChild);
      var nodes = Array.prototype.slice.call(parsed.body.childNodes);
      nodes.forEach(function (node) { pageBox.appendChild(document.importNode(node, true)); });
      pageBox.scrollTop = 0;
      document.getElementById('position').textContent = (index + 1) + ' / ' + state.pages.length;
      prev.disabled = index === 0;
      next.disabled = index >= state.pages.length - 1;
      document.body.setAttribute('data-page', String(index + 1));
      document.body.setAttribute('data-state', text === null ? 'missing' : 'ready');
    });
  }

  function start() {
    var p = launchParameters();
    if (p.themeUrl) {
      var theme = document.createElement('link');
      theme.rel = 'stylesheet';
      theme.href = fileUrl(p.themeUrl);
      document.head.appendChild(theme);
    }
    var folder = (p.productAbsPath || '').replace(/\/?$/, '/');
    if (!p.id || !/^[0-9]+$/.test(p.id) || folder === '/') {
      document.body.setAttribute('data-state', 'missing');
      return;
    }
    state.bookUrl = fileUrl(folder + p.id) + '/';
    read(state.bookUrl + 'book.json', function (text) {
      var book = null;
      try {
        book = text === null ? null : JSON.parse(text);
      } catch (e) {
        book = null;
      }
      var pages = book && Array.isArray(book.pages) ? book.pages.filter(function (page) {
        return typeof page === 'string' && page.length > 0;
      }) : [];
      state.pages = pages.length > 0 ? pages : ['index.html'];
      document.getElementById('title').textContent = book && typeof book.title === 'string' ? book.title : '';
      show(0);
    });
  }

  prev.addEventListener('click', function () { show(state.index - 1); });
  next.addEventListener('click', function () { show(state.index + 1); });
  document.addEventListener('keydown', function (event) {
    if (event.key === 'ArrowRight' || event.key === 'PageDown')
      show(state.index + 1);
    else if (event.key === 'ArrowLeft' || event.key === 'PageUp')
      show(state.index - 1);
  });
  start();
})();
