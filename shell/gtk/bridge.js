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
  var then = Promise.prototype.then;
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
  var keysOf = Object.keys;
  var defineProperty = Object.defineProperty;
  var push = Array.prototype.push;
  var BytesCtor = Uint8Array;
  var nativeBase64 = BytesCtor.prototype.toBase64;
  var fromCharCode = String.fromCharCode;
  var subarray = BytesCtor.prototype.subarray;
  var btoaOf = window.btoa;
  var doc = document;

  var pending = new MapCtor();  // call id -> {resolve, reject}
  var partWaits = new MapCtor();  // call id -> {resolve, reject} of its part in flight
  var listeners = new MapCtor();  // event name -> Map(id -> handler)
  var nextCall = 1;
  var nextId = 1;

  // Settles the waiter in `waits` that an answer "id json" is for.
  function settle(waits, detail) {
    if (typeof detail !== 'string') return;
    var space = apply(indexOf, detail, [' ']);
    var id = +apply(slice, detail, [0, space]);
    var waiter = apply(mapGet, waits, [id]);
    if (!waiter) return;
    apply(mapDelete, waits, [id]);
    var reply;
    try {
      reply = parse(apply(slice, detail, [space + 1]));
    } catch (err) {
      waiter.reject('the host sent a reply that is not JSON');
      return;
    }
    if (apply(hasOwn, reply, ['ok'])) waiter.resolve(reply.ok);
    else waiter.reject(reply.err);
  }
  apply(listenTo, doc, ['weft-reply', function (e) { settle(pending, e.detail); }]);
  apply(listenTo, doc, ['weft-part-reply', function (e) { settle(partWaits, e.detail); }]);

  // A byte argument larger than this goes ahead of its call in parts, each encoded and posted
  // in a task of its own once the host has taken the one before: encoding and posting a large
  // copy whole held the page up for tens of milliseconds.
  var PARTED_ABOVE = 2 * 1024 * 1024;
  var PART_BYTES = 786432;  // 768 KiB, a multiple of 3 so that the parts' base64 joins: 1 MiB of text

  // Base64 of a byte argument: the engine's encoder where it has one (one fast pass), else
  // through a binary string, in pieces that stay clear of the argument limit.
  function base64(bytes) {
    if (typeof nativeBase64 === 'function') return apply(nativeBase64, bytes, []);
    var binary = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      binary += apply(fromCharCode, null, apply(subarray, bytes, [i, i + 0x8000]));
    }
    return apply(btoaOf, window, [binary]);
  }

  // A Uint8Array value of the arguments object travels as bytes: its base64 goes to the host
  // as an element of the message of its own, named in the text's "bytes", so that the host
  // decodes it without reading it out as text; a large one is sent ahead in parts ("parted"),
  // and its element is its size. Null when the call carries none.
  function byteArguments(args) {
    if (args === null || typeof args !== 'object' || args instanceof BytesCtor) return null;
    var names = keysOf(args);
    var found = null;
    for (var i = 0; i < names.length; i++) {
      if (args[names[i]] instanceof BytesCtor) apply(push, found = found || [], [names[i]]);
    }
    if (!found) return null;
    var rest = {};
    var texts = [];
    var parted = [];
    for (var j = 0; j < names.length; j++) {
      var value = args[names[j]];
      if (!(value instanceof BytesCtor)) {
        defineProperty(rest, names[j], { value: value, enumerable: true, writable: true, configurable: true });
      } else if (value.length > PARTED_ABOVE) {
        apply(push, parted, [{ arg: texts.length, name: names[j], bytes: value, size: value.length }]);
        apply(push, texts, [value.length]);
      } else {
        apply(push, texts, [base64(value)]);
      }
    }
    return { args: rest, names: found, texts: texts, parted: parted };
  }

  // Sends the parted byte arguments of call `id` one part at a time, each after the host took
  // the one before; settles once the host holds them all, or with the host's refusal.
  function sendParts(id, parted) {
    return new PromiseCtor(function (resolve, reject) {
      var which = 0, index = 0, offset = 0;
      function next() {
        if (which === parted.length) {
          resolve();
          return;
        }
        var arg = parted[which];
        // A buffer handed elsewhere meanwhile reads as empty: the host must not get a short copy.
        if (arg.bytes.length !== arg.size) {
          reject('the bytes of argument `' + arg.name + '` changed while they were sent');
          return;
        }
        var text;
        try {
          text = base64(apply(subarray, arg.bytes, [offset, offset + PART_BYTES]));
        } catch (e) {
          reject(toText(e));
          return;
        }
        var header = '{"part":' + id + ',"arg":' + arg.arg + ',"index":' + index + ',"size":' + arg.size + '}';
        index++;
        offset += PART_BYTES;
        if (offset >= arg.size) {
          which++;
          index = 0;
          offset = 0;
        }
        apply(mapSet, partWaits, [id, { resolve: next, reject: reject }]);
        apply(dispatch, doc, [new CustomEventCtor('weft-bytes', { detail: text })]);
        apply(dispatch, doc, [new CustomEventCtor('weft-part', { detail: header })]);
      }
      next();
    });
  }

  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      var id = nextCall++;
      var name = toText(cmd);
      // The whole call is written by one stringify: a large argument is then scanned once
      // and travels to the host as one flat text, never copied again on the way. The id
      // goes first, where the channel reads it without walking the text. A plain object,
      // as the engine's fast stringify takes it; a null-prototype one makes it walk the
      // strings a character at a time.
      var text, bytes;
      try {
        bytes = byteArguments(args);
        text = stringify(bytes ? { id: id, cmd: name, args: bytes.args, bytes: bytes.names }
          : { id: id, cmd: name, args: args === undefined ? {} : args });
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
      // Each byte argument goes to the channel as a text of its own, just before its call:
      // a string crosses into the channel's world as it is.
      function send() {
        if (bytes) {
          for (var k = 0; k < bytes.texts.length; k++) {
            apply(dispatch, doc, [new CustomEventCtor('weft-bytes', { detail: bytes.texts[k] })]);
          }
        }
        apply(dispatch, doc, [new CustomEventCtor('weft-call', { detail: text })]);
      }
      if (!bytes || !bytes.parted.length) {
        send();
        return;
      }
      apply(then, sendParts(id, bytes.parted), [send, function (err) {
        apply(mapDelete, pending, [id]);
        reject(err);
      }]);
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
