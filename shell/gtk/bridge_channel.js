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

  // The byte arguments of the call that comes next, each sent just before it.
  var bytes = [];
  doc.addEventListener('weft-bytes', function (e) {
    if (typeof e.detail === 'string') bytes.push(e.detail);
  });

  doc.addEventListener('weft-call', function (e) {
    var text = e.detail;
    var parts = bytes;
    bytes = [];
    // The page's {"id", "cmd", "args"} text; its id is read from the first few characters.
    if (typeof text !== 'string' || text.slice(0, 6) !== '{"id":') return;
    var end = text.indexOf(',', 6);
    var id = text.slice(6, end);
    if (end < 7 || !/^[0-9]+$/.test(id)) return;
    // The token and the byte arguments travel beside the text, so that each goes on as it
    // is: joining them would copy a large call once more.
    var message = [token, text];
    for (var i = 0; i < parts.length; i++) message.push(parts[i]);
    post(message).then(function (reply) {
      answer(id, reply);
    }, function (err) {
      answer(id, JSON.stringify({ err: String(err && err.message ? err.message : err) }));
    });
  });
})();
