// The bridge's channel to the host, injected at document start into the app's own top
// frame in a script world of its own. Only this world sees the host's message handler
// and the window's token: page scripts, and every other frame, can reach neither. It
// takes calls from the page's bridge as text in DOM events and answers the same way.
(function () {
  'use strict';
  var token = '{{WEFT_TOKEN}}';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.weft;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var doc = document;

  function answer(kind, id, text) {
    doc.dispatchEvent(new CustomEvent(kind, { detail: id + ' ' + text }));
  }

  // Posts `message` and answers the page with the host's reply, in event `kind`.
  function relay(message, kind, id) {
    post(message).then(function (reply) {
      answer(kind, id, reply);
    }, function (err) {
      answer(kind, id, JSON.stringify({ err: String(err && err.message ? err.message : err) }));
    });
  }

  // The byte arguments of the call or part that comes next, each sent just before it: base64
  // text, or the size of bytes sent ahead in parts.
  var bytes = [];
  doc.addEventListener('weft-bytes', function (e) {
    if (typeof e.detail === 'string' || typeof e.detail === 'number') bytes.push(e.detail);
  });

  // Posts a text the page dispatched, one that starts `prefix` and then its call's id, with
  // the byte arguments sent just before it, and answers in event `kind`: calls, which are the
  // page's {"id", "cmd", "args"} texts, and the parts of a call's bytes sent ahead of it.
  function forward(prefix, kind) {
    return function (e) {
      var text = e.detail;
      var parts = bytes;
      bytes = [];
      // The id is read from the first few characters.
      if (typeof text !== 'string' || text.slice(0, prefix.length) !== prefix) return;
      var end = text.indexOf(',', prefix.length);
      var id = text.slice(prefix.length, end);
      if (end <= prefix.length || !/^[0-9]+$/.test(id)) return;
      // The token and the byte arguments travel beside the text, so that each goes on as it
      // is: joining them would copy a large call once more.
      var message = [token, text];
      for (var i = 0; i < parts.length; i++) message.push(parts[i]);
      relay(message, kind, id);
    };
  }
  doc.addEventListener('weft-part', forward('{"part":', 'weft-part-reply'));
  doc.addEventListener('weft-call', forward('{"id":', 'weft-reply'));
})();
