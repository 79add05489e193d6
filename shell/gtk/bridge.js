// The page side of the host bridge, injected at document start into the app's own top
// frame. Each call carries this window's token, which pages that were not given this
// script cannot know; the host refuses calls without it.
(function () {
  'use strict';
  if (window.__WEFT__) return;
  var token = '{{WEFT_TOKEN}}';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.weft;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var listeners = new Map();  // event name -> Map(id -> handler)
  var nextId = 1;

  function invoke(cmd, args) {
    var message;
    try {
      message = JSON.stringify({ token: token, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(message).then(function (text) {
      var reply = JSON.parse(text);
      if (Object.prototype.hasOwnProperty.call(reply, 'ok')) return reply.ok;
      throw reply.err;
    }, function (e) {
      throw String(e && e.message ? e.message : e);
    });
  }

  function listen(event, handler) {
    var id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return id;
  }

  function unlisten(event, id) {
    var forEvent = listeners.get(event);
    if (forEvent) forEvent.delete(id);
  }

  // Called by the host: window.__WEFT__.__emit(name, payload).
  function emit(event, payload) {
    var forEvent = listeners.get(event);
    if (!forEvent) return;
    Array.from(forEvent.values()).forEach(function (handler) {
      try {
        handler({ event: event, payload: payload });
      } catch (e) {
        console.error(e);
      }
    });
  }

  Object.defineProperty(window, '__WEFT__', {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, __emit: emit }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
