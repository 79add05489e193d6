// A stand-in for the host's bridge global in unit tests: records every call, answers from a
// script, and delivers host events to the page's listeners.
type Reply = ((args: Record<string, unknown>) => unknown) | string | number | boolean | null | object;

export interface FakeBridge {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  /** Scripts the answer of a command; a function may throw (a string, as the host does) to reject. */
  reply(cmd: string, value: Reply): void;
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  uninstall(): void;
}

export function installFakeBridge(replies: Record<string, Reply> = {}): FakeBridge {
  const script = new Map<string, Reply>(Object.entries(replies));
  const listeners = new Map<number, { event: string; handler: (e: { event: string; payload: unknown }) => void }>();
  let nextId = 1;
  const calls: FakeBridge['calls'] = [];

  window.__WEFT__ = {
    invoke(cmd, args = {}) {
      calls.push({ cmd, args });
      if (!script.has(cmd)) return Promise.reject(`unscripted command ${cmd}`);
      const reply = script.get(cmd);
      try {
        const value = typeof reply === 'function' ? (reply as (a: Record<string, unknown>) => unknown)(args) : reply;
        return Promise.resolve(value);
      } catch (err) {
        return Promise.reject(err);
      }
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    unlisten(event, id) {
      if (listeners.get(id)?.event === event) listeners.delete(id);
    },
  };

  return {
    calls,
    reply: (cmd, value) => void script.set(cmd, value),
    emit(event, payload) {
      for (const l of [...listeners.values()]) if (l.event === event) l.handler({ event, payload });
    },
    listenerCount: (event) => [...listeners.values()].filter((l) => l.event === event).length,
    uninstall() {
      delete window.__WEFT__;
    },
  };
}
