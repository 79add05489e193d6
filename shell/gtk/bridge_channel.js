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

  function answer(id, text) {
    doc.dispatchEvent(new CustomEvent('weft-reply', { detail: id + ' ' + text }));
  }

  doc.addEventListener('weft-call', function (e) {
    var detail = e.detail;
    if (typeof detail !== 'string') return;
    var space = detail.indexOf(' ');
    var id = detail.slice(0, space);
    var body = detail.slice(space + 1);
    if (space < 1 || body.charAt(0) !== '{') return;
    // The token goes first; the body is the page's own {"cmd", "args"} object.
    post('{"token":"' + token + '",' + body.slice(1)).then(function (text) {
      answer(id, text);
    }, function (err) {
      answer(id, JSON.stringify({ err: String(err && err.message ? err.message : err) }));
    });
  });
})();
