// The page side of the host bridge, injected at document start into the app's own top
// frame: the one global the interface calls. It holds no secret. Calls travel as text in
// DOM events to the bridge's channel, a script in a world of its own that the page's
// scripts cannot reach; only that world can post to the host, with the window's token.
(function () {
  'use strict';
  if (window.__WEFT__) return;
  // Taken now, before any page script runs, so that replacing them later changes nothing.
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var toText = String;
  var PromiseCtor = Promise;
  var MapCtor = Map;
  var CustomEventCtor = CustomEvent;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listenTo = EventTarget.prototype.addEventListener;
  var apply = Reflect.apply;
  var hasOwn = Object.prototype.hasOwnProperty;
  var mapGet = Map.prototype.get, mapSet = Map.prototype.set, mapHas = Map.prototype.has;
  var mapDelete = Map.prototype.delete, mapValues = Map.prototype.values;
  var arrayFrom = Array.from;
  var indexOf = String.prototype.indexOf, slice = String.prototype.slice;
  var startsWith = String.prototype.startsWith;
  var doc = document;

  var pending = new MapCtor();  // call id -> {resolve, reject}
  var listeners = new MapCtor();  // event name -> Map(id -> handler)
  var nextCall = 1;
  var nextId = 1;

  apply(listenTo, doc, ['weft-reply', function (e) {
    var detail = e.detail;
    if (typeof detail !== 'string') return;
    var space = apply(indexOf, detail, [' ']);
    var id = +apply(slice, detail, [0, space]);
    var call = apply(mapGet, pending, [id]);
    if (!call) return;
    apply(mapDelete, pending, [id]);
    var reply;
    try {
      reply = parse(apply(slice, detail, [space + 1]));
    } catch (err) {
      call.reject('the host sent a reply that is not JSON');
      return;
    }
    if (apply(hasOwn, reply, ['ok'])) call.resolve(reply.ok);
    else call.reject(reply.err);
  }]);

  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      var id = nextCall++;
      var name = toText(cmd);
      // The whole call is written by one stringify: a large argument is then scanned once
      // and travels to the host as one flat text, never copied again on the way. The id
      // goes first, where the channel reads it without walking the text. A plain object,
      // as the engine's fast stringify takes it; a null-prototype one makes it walk the
      // strings a character at a time.
      var text;
      try {
        text = stringify({ id: id, cmd: name, args: args === undefined ? {} : args });
      } catch (e) {
        reject(toText(e));
        return;
      }
      // Arguments that have no JSON form (a function, a symbol) leave "args" out.
      if (!apply(startsWith, text, ['{"id":' + id + ',"cmd":' + stringify(name) + ',"args":'])) {
        reject('the arguments of a call must be JSON');
        return;
      }
      apply(mapSet, pending, [id, { resolve: resolve, reject: reject }]);
      apply(dispatch, doc, [new CustomEventCtor('weft-call', { detail: text })]);
    });
  }

  function listen(event, handler) {
    var id = nextId++;
    if (!apply(mapHas, listeners, [event])) apply(mapSet, listeners, [event, new MapCtor()]);
    apply(mapSet, apply(mapGet, listeners, [event]), [id, handler]);
    return id;
  }

  function unlisten(event, id) {
    var forEvent = apply(mapGet, listeners, [event]);
    if (forEvent) apply(mapDelete, forEvent, [id]);
  }

  // Called by the host: window.__WEFT__.__emit(name, payload).
  function emit(event, payload) {
    var forEvent = apply(mapGet, listeners, [event]);
    if (!forEvent) return;
    arrayFrom(apply(mapValues, forEvent, [])).forEach(function (handler) {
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
