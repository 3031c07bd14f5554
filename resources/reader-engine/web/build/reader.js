// The least reader engine: reads its launch parameters from the address,
// loads the book's "book.json" (title, pages in order; without it the book's
// "index.html") and shows one page at a time in the book's theme. A page is
// parsed in a separate, inert document and only harmless markup is taken
// over: no script, no event attribute, no frame, no address outside the
// book's folder.
//
// Through the application's bridge (window.ostrelMac.callbackFromOstrel) it
// stores and reads back the reader's objects (highlights, notes, bookmarks),
// opens links, content notes and look-ups, reads aloud and attaches files to
// notes. Answers come later as calls of the functions of window.ostrelReader
// (and the global playSpeaker / stopSpeaker), each with one JSON text.
(function () {
  'use strict';

  var scriptStart = window.performance.now();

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

  // Links stay only as our own marks: a web link (http or https) or a content
  // note under the book's "notes/" folder; a click sends them to the application.
  function markLink(element, value, pageUrl, bookUrl) {
    var address;
    try {
      address = new URL(value, pageUrl);
    } catch (e) {
      return;
    }
    if (address.protocol === 'http:' || address.protocol === 'https:') {
      element.setAttribute('data-ostrel-web', address.href);
    } else if (insideBook(address, bookUrl)) {
      var relative = address.href.substring(bookUrl.length).split('#')[0].split('?')[0];
      if (relative.indexOf('notes/') === 0)
        element.setAttribute('data-ostrel-note', relative);
    }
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
      var link = null;
      for (var a = element.attributes.length - 1; a >= 0; --a) {
        var name = element.attributes[a].name.toLowerCase();
        var value = element.attributes[a].value;
        if (name.indexOf('on') === 0 || name.indexOf('data-ostrel') === 0 ||
            (name === 'style' && /url\s*\(|expression|@import/i.test(value))) {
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
          if (name === 'href' && element.localName === 'a')
            link = value;
          if (!keep)
            element.removeAttribute(element.attributes[a].name);
        }
      }
      if (link !== null)
        markLink(element, link, pageUrl, bookUrl);
    }
  }

  // The bridge: a command name and a data text (JSON, a URL or path, or null).
  function send(name, data) {
    var bridge = window.ostrelMac;
    if (!bridge || typeof bridge.callbackFromOstrel !== 'function')
      return;
    bridge.callbackFromOstrel(name, data === null || typeof data === 'string' ? data : JSON.stringify(data));
  }

  // An answer is one JSON text; anything else is dropped.
  function parseAnswer(text) {
    if (typeof text !== 'string')
      return null;
    try {
      return JSON.parse(text);
    } catch (e) {
      return null;
    }
  }

  var HIGHLIGHT = 1, NOTE = 2, BOOKMARK = 3, TAB_NOTE = 4;
  var KINDS = [[HIGHLIGHT, 'highlights'], [NOTE, 'notes'], [BOOKMARK, 'bookmarks'], [TAB_NOTE, 'tabNotes']];

  var params = {};
  var state = { pages: [], index: 0, bookUrl: '', shown: 0, firstShown: false };
  var objects = Object.create(null); // transactionId -> the stored object, of every kind
  var speech = 'idle'; // idle, starting (asked for, not yet begun) or speaking
  var speechSource = null; // the "source" of the request the button is about
  var texts = window.ostrelTexts ? window.ostrelTexts.of('') : null;
  var lookups = {};
  var editing = null; // the note in the editor: {object, isNew}
  var lastPageKept = 0; // the page last sent to be kept, numbered from 1
  var attachingTo = null; // the editing that asked for an attachment
  var pageBox = document.getElementById('page');
  var prev = document.getElementById('prev');
  var next = document.getElementById('next');
  var tools = document.getElementById('selection-tools');
  var editor = document.getElementById('note-editor');
  var noteText = document.getElementById('note-text');
  var readAloud = document.getElementById('read-aloud');
  var readAloudLabel = document.getElementById('read-aloud-label');
  var bookmarkButton = document.getElementById('bookmark');

  // The text of the application's language; the key itself when a table lacks it.
  function t(key) {
    return texts && typeof texts[key] === 'string' ? texts[key] : key;
  }

  function applyTexts() {
    texts = window.ostrelTexts ? window.ostrelTexts.of(params.lang) : null;
    if (window.ostrelTexts)
      document.documentElement.lang = window.ostrelTexts.language(params.lang);
    Array.prototype.forEach.call(document.querySelectorAll('[data-text]'), function (element) {
      element.textContent = t(element.getAttribute('data-text'));
    });
    Array.prototype.forEach.call(document.querySelectorAll('[data-label]'), function (element) {
      element.setAttribute('aria-label', t(element.getAttribute('data-label')));
    });
    showSpeech(speech);
  }

  function newId() {
    var bytes = new Uint8Array(8);
    window.crypto.getRandomValues(bytes);
    return params.id + '-' + Date.now().toString(36) + '-' + Array.prototype.map.call(bytes, function (b) {
      return (b + 256).toString(16).substring(1);
    }).join('');
  }

  function newObject(kind, extra) {
    var now = new Date().toISOString();
    var object = {
      transactionId: newId(),
      content_id: params.id,
      type_id: kind,
      object_id: String(state.index + 1),
      creationDate: now,
      modifyDate: now,
      action: 'insert',
      userName: params.username || ''
    };
    Object.keys(extra).forEach(function (key) { object[key] = extra[key]; });
    return object;
  }

  function save(object) {
    objects[object.transactionId] = object;
    send('saveDataInProductsInfoTable', object);
    drawAnnotations();
  }

  function update(object, action) {
    object.action = action;
    object.modifyDate = new Date().toISOString();
    objects[object.transactionId] = object;
    send('updateDataInProductsInfoTable', object);
    drawAnnotations();
  }

  // Every kind's stored objects: none, one (an object) or several (an array).
  function receive(kind, text) {
    var reply = parseAnswer(text);
    var found = reply && reply.annotations ? reply.annotations.object : null;
    var list = Array.isArray(found) ? found : (found && typeof found === 'object' ? [found] : []);
    list.forEach(function (object) {
      if (object && typeof object === 'object' && typeof object.transactionId === 'string' &&
          Number(object.type_id) === kind)
        objects[object.transactionId] = object;
    });
    drawAnnotations();
  }

  function askForAnnotations() {
    KINDS.forEach(function (kind) {
      send('getDataFromProductsInfoTable', {
        content_id: params.id,
        type_id: kind[0],
        userName: params.username || '',
        responseFunction: 'ostrelReader.' + kind[1]
      });
    });
  }

  function live(object) {
    return object.action !== 'delete' && String(object.object_id) === String(state.index + 1);
  }

  function ofKind(kind) {
    return Object.keys(objects).map(function (id) { return objects[id]; }).filter(function (object) {
      return Number(object.type_id) === kind && live(object);
    });
  }

  // "cfi": the page number and the text offsets on it, "<page>:<start>-<end>".
  function parseCfi(cfi) {
    var match = /^(\d+):(\d+)-(\d+)$/.exec(typeof cfi === 'string' ? cfi : '');
    if (!match || Number(match[2]) >= Number(match[3]))
      return null;
    return { page: Number(match[1]), start: Number(match[2]), end: Number(match[3]) };
  }

  function textNodes() {
    var walker = document.createTreeWalker(pageBox, NodeFilter.SHOW_TEXT);
    var nodes = [];
    while (walker.nextNode())
      nodes.push(walker.currentNode);
    return nodes;
  }

  // Wraps the page's text from start to end in elements made by make(); the text stays as it was.
  function wrap(start, end, make) {
    var made = [];
    var at = 0;
    textNodes().forEach(function (node) {
      var from = at, to = at + node.data.length;
      at = to;
      if (to <= start || from >= end || node.data.length === 0)
        return;
      var piece = node;
      if (start > from)
        piece = piece.splitText(start - from);
      if (end < to)
        piece.splitText(end - Math.max(start, from));
      var element = make();
      piece.parentNode.insertBefore(element, piece);
      element.appendChild(piece);
      made.push(element);
    });
    return made;
  }

  function clearAnnotations() {
    var marks = pageBox.querySelectorAll('mark.ostrel-mark');
    for (var i = 0; i < marks.length; ++i) {
      var mark = marks[i];
      while (mark.firstChild)
        mark.parentNode.insertBefore(mark.firstChild, mark);
      mark.parentNode.removeChild(mark);
    }
    var markers = pageBox.querySelectorAll('.note-marker');
    for (var m = 0; m < markers.length; ++m)
      markers[m].parentNode.removeChild(markers[m]);
    pageBox.normalize();
  }

  function marker(object) {
    var button = document.createElement('button');
    button.type = 'button';
    button.className = 'note-marker';
    button.setAttribute('aria-label', t('note'));
    button.setAttribute('data-note', object.transactionId);
    return button;
  }

  function drawAnnotations() {
    if (document.body.getAttribute('data-state') !== 'ready')
      return;
    clearAnnotations();
    ofKind(HIGHLIGHT).concat(ofKind(NOTE)).forEach(function (object) {
      var place = parseCfi(object.cfi);
      if (!place || place.page !== state.index + 1)
        return;
      var note = Number(object.type_id) === NOTE;
      var made = wrap(place.start, place.end, function () {
        var mark = document.createElement('mark');
        mark.className = 'ostrel-mark ' + (note ? 'note-text' : 'highlight');
        mark.setAttribute('data-id', object.transactionId);
        return mark;
      });
      if (note && made.length > 0) {
        var last = made[made.length - 1];
        last.parentNode.insertBefore(marker(object), last.nextSibling);
      }
    });
    ofKind(TAB_NOTE).forEach(function (object) {
      pageBox.insertBefore(marker(object), pageBox.firstChild);
    });
    var marked = ofKind(BOOKMARK).length > 0;
    bookmarkButton.setAttribute('aria-pressed', String(marked));
    bookmarkButton.classList.toggle('on', marked);
  }

  // The selection inside the page as text offsets; null when there is none.
  function selection() {
    var chosen = window.getSelection();
    if (!chosen || chosen.rangeCount === 0 || chosen.isCollapsed)
      return null;
    var range = chosen.getRangeAt(0);
    if (!pageBox.contains(range.commonAncestorContainer))
      return null;
    var before = document.createRange();
    before.setStart(pageBox, 0);
    before.setEnd(range.startContainer, range.startOffset);
    var start = before.toString().length;
    var text = range.toString();
    if (text.trim().length === 0)
      return null;
    return { start: start, end: start + text.length, text: text };
  }

  function highlightAt(node) {
    for (; node && node !== pageBox; node = node.parentNode) {
      if (node.nodeType === 1 && node.classList.contains('highlight'))
        return objects[node.getAttribute('data-id')] || null;
    }
    return null;
  }

  var chosenHighlight = null;

  function showTools() {
    var chosen = selection();
    tools.hidden = !chosen && !chosenHighlight;
    document.getElementById('highlight').hidden = !chosen;
    document.getElementById('note').hidden = !chosen;
    document.getElementById('lookups').hidden = !chosen;
    document.getElementById('unhighlight').hidden = !chosenHighlight;
  }

  function cfiOf(chosen) {
    return (state.index + 1) + ':' + chosen.start + '-' + chosen.end;
  }

  function addHighlight() {
    var chosen = selection();
    if (!chosen)
      return;
    save(newObject(HIGHLIGHT, { color: 'yellow', cfi: cfiOf(chosen), text: chosen.text }));
    window.getSelection().removeAllRanges();
    showTools();
  }

  function removeHighlight() {
    if (chosenHighlight)
      update(chosenHighlight, 'delete');
    chosenHighlight = null;
    showTools();
  }

  function toggleBookmark() {
    var marks = ofKind(BOOKMARK);
    if (marks.length > 0)
      marks.forEach(function (object) { update(object, 'delete'); });
    else
      save(newObject(BOOKMARK, { title: document.getElementById('title').textContent }));
  }

  // Web addresses in a note's text, each a link of its own.
  function showNoteLinks() {
    var box = document.getElementById('note-links');
    while (box.firstChild)
      box.removeChild(box.firstChild);
    (noteText.value.match(/https?:\/\/[^\s<>"]+/g) || []).forEach(function (address) {
      var link = document.createElement('a');
      link.textContent = address;
      link.setAttribute('data-ostrel-web', address);
      link.className = 'ostrel-link';
      box.appendChild(link);
    });
  }

  function openEditor(object, isNew) {
    editing = { object: object, isNew: isNew };
    noteText.value = typeof object.body_text === 'string' ? object.body_text : '';
    document.getElementById('note-delete').hidden = isNew;
    document.getElementById('note-attach').hidden = !params.corvelPath;
    showNoteLinks();
    editor.hidden = false;
    noteText.focus();
  }

  function closeEditor() {
    editing = null;
    editor.hidden = true;
  }

  function startNote() {
    var chosen = selection();
    if (!chosen)
      return;
    // The page's selection goes before the editor takes the focus: clearing it
    // afterwards would take the caret out of the note's box.
    window.getSelection().removeAllRanges();
    showTools();
    openEditor(newObject(NOTE, { cfi: cfiOf(chosen), text: chosen.text, body_text: '' }), true);
  }

  function saveNote() {
    if (!editing)
      return;
    var object = editing.object;
    // A new note left empty is dropped, as on Cancel: no empty note is stored.
    if (editing.isNew && noteText.value.trim().length === 0) {
      closeEditor();
      return;
    }
    object.body_text = noteText.value;
    if (editing.isNew)
      save(object);
    else
      update(object, 'update');
    closeEditor();
  }

  function deleteNote() {
    if (editing && !editing.isNew)
      update(editing.object, 'delete');
    closeEditor();
  }

  // The attachment's answer: the uploaded file's address becomes a line of the
  // note that asked for it, while its editor is still open.
  function attached(text) {
    var reply = parseAnswer(text);
    var object = reply && reply.object && typeof reply.object === 'object' ? reply.object : null;
    if (!object || String(object.code) !== '200' || typeof object.url !== 'string' || !editing ||
        editing !== attachingTo)
      return;
    var address;
    try {
      address = new URL(object.url);
    } catch (e) {
      return;
    }
    if (address.protocol !== 'http:' && address.protocol !== 'https:')
      return;
    var body = noteText.value;
    noteText.value = body + (body && !/\n$/.test(body) ? '\n' : '') + address.href;
    showNoteLinks();
  }

  function pageText() {
    return pageBox.textContent.replace(/\s+/g, ' ').trim();
  }

  function speak(text) {
    if (text.length === 0)
      return;
    speechSource = state.index;
    send('PlaySpeech', { text: text, source: speechSource });
    // The speech service may take seconds to start: the button says so meanwhile.
    showSpeech('starting');
  }

  function stopSpeech() {
    send('StopSpeech', { source: speechSource });
  }

  function toggleReadAloud() {
    if (speech !== 'idle') {
      stopSpeech();
      return;
    }
    var chosen = selection();
    speak(chosen ? chosen.text : pageText());
  }

  // The application's speech state for the request its reply names. A request
  // replaced since (by a page turn) is stopped first: its stop is not the
  // button's any more, the new request's state follows.
  function speechState(text, now) {
    var reply = parseAnswer(text);
    var object = reply && typeof reply === 'object' ? reply.object : null;
    if (speech !== 'idle' && object && typeof object === 'object' && 'source' in object &&
        object.source !== speechSource)
      return;
    showSpeech(now);
  }

  // Read-aloud's label changes as it starts and reads: every label of every
  // language lies unseen in the button, stacked with the one shown, so that
  // the button keeps the widest one's width and the bar's controls stay put.
  function sizeReadAloud() {
    if (!window.ostrelTexts)
      return;
    ['readAloud', 'startingSpeech', 'stopReading'].forEach(function (key) {
      window.ostrelTexts.every(key).forEach(function (text) {
        var sizer = document.createElement('span');
        sizer.className = 'sizer';
        sizer.setAttribute('aria-hidden', 'true');
        sizer.textContent = text;
        readAloud.appendChild(sizer);
      });
    });
  }

  function showSpeech(now) {
    speech = now;
    readAloudLabel.textContent =
      t(now === 'speaking' ? 'stopReading' : now === 'starting' ? 'startingSpeech' : 'readAloud');
    readAloud.setAttribute('aria-pressed', String(now === 'speaking'));
    readAloud.setAttribute('aria-busy', String(now === 'starting'));
    readAloud.classList.toggle('on', now === 'speaking');
    readAloud.classList.toggle('starting', now === 'starting');
  }

  // The application makes the look-up's address from the words.
  function lookUp(kind) {
    var chosen = selection();
    if (chosen && lookups[kind])
      send(kind, chosen.text.trim());
  }

  // Look-ups are offered only where the reader configuration gives their
  // address (http or https), to which the application appends the words.
  function readLookups(text) {
    var config = parseAnswer(text);
    var tables = config && config.object ? parseAnswer(config.object.configReaderJson) : null;
    if (!Array.isArray(tables))
      return;
    var entry = null;
    tables.forEach(function (table) {
      if (table && typeof table === 'object' && table[params.tenant] && typeof table[params.tenant] === 'object')
        entry = table[params.tenant];
    });
    var given = entry && entry.lookups && typeof entry.lookups === 'object' ? entry.lookups : {};
    var box = document.getElementById('lookups');
    ['google', 'wikipedia', 'define'].forEach(function (kind) {
      var template = given[kind];
      if (typeof template !== 'string' || !/^https?:\/\//i.test(template))
        return;
      lookups[kind] = template;
      var button = document.createElement('button');
      button.type = 'button';
      button.id = 'lookup-' + kind;
      button.textContent = t(kind);
      button.addEventListener('click', function () { lookUp(kind); });
      box.appendChild(button);
    });
  }

  // Page 1 is in place once two frames have been drawn after it was put in.
  function firstPageShown() {
    window.requestAnimationFrame(function () {
      window.requestAnimationFrame(function () {
        console.log('reader:first-page');
        // For those who measure the opening: the time since the page's start, and since its start with a book.
        document.body.setAttribute('data-first-page-ms', String(Math.round(window.performance.now())));
        document.body.setAttribute('data-engine-ms', String(Math.round(window.performance.now() - scriptStart)));
        document.body.setAttribute('data-first-page', 'shown');
        askForAnnotations();
        readReaderConfiguration();
        showEngineVersion();
      });
    });
  }

  // The look-up templates serve a selection only: read after the first page.
  function readReaderConfiguration() {
    if (params.readerConfigPath)
      read(fileUrl(params.readerConfigPath), function (text) { readLookups(text); });
  }

  // The installed engine's version, quietly at the end of the toolbar; read
  // after the first page so that it never delays it. No file, no number.
  function showEngineVersion() {
    read(new URL('../../version.xml', window.location.href).href, function (text) {
      if (text === null)
        return;
      var found = new DOMParser().parseFromString(text, 'application/xml').getElementsByTagName('VERSION')[0];
      document.getElementById('engine-version').textContent = found ? found.textContent.trim() : '';
    });
  }

  function show(index) {
    if (index < 0 || index >= state.pages.length)
      return;
    var pageUrl = new URL(state.pages[index], state.bookUrl).href;
    document.body.setAttribute('data-state', 'loading');
    prev.disabled = true;
    next.disabled = true;
    chosenHighlight = null;
    tools.hidden = true;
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
      drawAnnotations();
      if (text !== null)
        keepLastPage(index + 1);
      // Reading goes on with the page now shown.
      if (speech !== 'idle') {
        var spoken = pageText();
        speechSource = state.index;
        if (spoken.length > 0)
          speak(spoken);
        else
          stopSpeech();
      }
      if (!state.firstShown) {
        state.firstShown = true;
        firstPageShown();
      }
    });
  }

  // The application keeps the page for this user and book, on this computer.
  function keepLastPage(page) {
    if (page === lastPageKept)
      return;
    lastPageKept = page;
    send('saveLastPage', { page: page });
  }

  // The book opens where this user stopped: the page the application kept,
  // asked for while the book's table is read. Without an answer in time (an
  // application that keeps none) it opens at page 1.
  var LAST_PAGE_WAIT_MS = 1500;
  var opening = { pages: null, lastPage: null, answered: false, timer: 0 };

  function askForLastPage() {
    if (!window.ostrelMac) {
      opening.answered = true;
      return;
    }
    opening.timer = window.setTimeout(function () { lastPageAnswer(null); }, LAST_PAGE_WAIT_MS);
    send('getLastPage', { responseFunction: 'ostrelReader.lastPage' });
  }

  function lastPageAnswer(text) {
    if (opening.answered)
      return;
    opening.answered = true;
    window.clearTimeout(opening.timer);
    var reply = parseAnswer(text);
    var page = reply && typeof reply === 'object' ? reply.page : null;
    opening.lastPage = typeof page === 'number' && Math.floor(page) === page && page >= 1 ? page : null;
    openBook();
  }

  function openBook() {
    if (!opening.answered || opening.pages === null || state.firstShown || state.shown > 0)
      return;
    state.pages = opening.pages;
    var index = opening.lastPage === null ? 0 : Math.min(opening.lastPage, state.pages.length) - 1;
    lastPageKept = index + 1;
    show(index);
  }

  function start() {
    scriptStart = window.performance.now();
    params = launchParameters();
    applyTexts();
    sizeReadAloud();
    if (params.themeUrl) {
      var theme = document.createElement('link');
      theme.rel = 'stylesheet';
      theme.href = fileUrl(params.themeUrl);
      document.head.appendChild(theme);
    }
    var folder = (params.productAbsPath || '').replace(/\/?$/, '/');
    if (!params.id || !/^[0-9]+$/.test(params.id) || folder === '/') {
      document.body.setAttribute('data-state', 'missing');
      return;
    }
    state.bookUrl = fileUrl(folder + params.id) + '/';
    askForLastPage();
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
      opening.pages = pages.length > 0 ? pages : ['index.html'];
      document.getElementById('title').textContent = book && typeof book.title === 'string' ? book.title : '';
      openBook();
    });
  }

  // Escape, asked by the application: closes the note editor (as Cancel) or
  // the selection's tools first; false when nothing of the page's own was
  // open, and the application closes the reader.
  function closeOwnLayer() {
    if (!editor.hidden) {
      closeEditor();
      return true;
    }
    if (!tools.hidden) {
      chosenHighlight = null;
      window.getSelection().removeAllRanges();
      showTools();
      return true;
    }
    return false;
  }

  // The functions the application answers through, each with one JSON text.
  window.ostrelReader = Object.freeze({
    highlights: function (text) { receive(HIGHLIGHT, text); },
    notes: function (text) { receive(NOTE, text); },
    bookmarks: function (text) { receive(BOOKMARK, text); },
    tabNotes: function (text) { receive(TAB_NOTE, text); },
    attachment: function (text) { attached(text); },
    lastPage: function (text) { lastPageAnswer(text); },
    escape: function () { return closeOwnLayer(); }
  });
  window.playSpeaker = function (text) { speechState(text, 'speaking'); };
  window.stopSpeaker = function (text) { speechState(text, 'idle'); };

  // Toolbar buttons keep the page's selection.
  Array.prototype.forEach.call(document.querySelectorAll('#bar button, #selection-tools'), function (element) {
    element.addEventListener('mousedown', function (event) { event.preventDefault(); });
  });
  document.getElementById('close').addEventListener('click', function () { send('closeBrowser', null); });
  bookmarkButton.addEventListener('click', toggleBookmark);
  readAloud.addEventListener('click', toggleReadAloud);
  document.getElementById('highlight').addEventListener('click', addHighlight);
  document.getElementById('unhighlight').addEventListener('click', removeHighlight);
  document.getElementById('note').addEventListener('click', startNote);
  document.getElementById('note-save').addEventListener('click', saveNote);
  document.getElementById('note-cancel').addEventListener('click', closeEditor);
  document.getElementById('note-delete').addEventListener('click', deleteNote);
  document.getElementById('note-attach').addEventListener('click', function () {
    attachingTo = editing;
    send('corvelAttachment', { responseFunction: 'ostrelReader.attachment' });
  });
  noteText.addEventListener('input', showNoteLinks);
  document.addEventListener('selectionchange', function () {
    if (selection())
      chosenHighlight = null;
    showTools();
  });
  document.addEventListener('click', function (event) {
    var target = event.target;
    if (!(target instanceof Element))
      return;
    var web = target.closest('[data-ostrel-web]');
    var note = target.closest('[data-ostrel-note]');
    var noteMarker = target.closest('.note-marker');
    if (web && /^https?:\/\//i.test(web.getAttribute('data-ostrel-web'))) {
      event.preventDefault();
      send('contentNoteWebLink', web.getAttribute('data-ostrel-web'));
    } else if (note && pageBox.contains(note)) {
      event.preventDefault();
      send('contentNoteDoc', note.getAttribute('data-ostrel-note'));
    } else if (noteMarker && pageBox.contains(noteMarker)) {
      var object = objects[noteMarker.getAttribute('data-note')];
      if (object)
        openEditor(object, false);
    } else if (pageBox.contains(target) && !selection()) {
      chosenHighlight = highlightAt(target);
      showTools();
    }
  });
  prev.addEventListener('click', function () { show(state.index - 1); });
  next.addEventListener('click', function () { show(state.index + 1); });
  document.addEventListener('keydown', function (event) {
    if (!editor.hidden)
      return;
    if (event.key === 'ArrowRight' || event.key === 'PageDown')
      show(state.index + 1);
    else if (event.key === 'ArrowLeft' || event.key === 'PageUp')
      show(state.index - 1);
  });
  // A page made ahead of its opening has no launch parameters yet: it starts
  // when the application gives them in the fragment.
  if (window.location.hash)
    start();
  else
    window.addEventListener('hashchange', start, { once: true });
})();
