// The one way the interface talks to the desktop host. The host injects `window.__WEFT__`
// into the app's own top frame; in a plain browser it is absent and every call rejects.

export type EventHandler<T = unknown> = (event: { event: string; payload: T }) => void;
export type Unlisten = () => void;

interface WeftBridge {
  /** A Uint8Array value of `args` reaches the host as bytes, not as JSON. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): number;
  unlisten(event: string, id: number): void;
}

declare global {
  interface Window {
    __WEFT__?: WeftBridge;
  }
}

/** The refusal every shell-only operation gives outside the desktop host. */
export const NOT_AVAILABLE = 'Not available in this environment';

function bridge(): WeftBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__WEFT__;
}

export function hasBridge(): boolean {
  return bridge() !== undefined;
}

/** Calls a host command ("read_local_file") or a service operation ("plugin:fs|exists"). */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(NOT_AVAILABLE);
  return b.invoke(cmd, args) as Promise<T>;
}

/** Subscribes to a host event; resolves with the function that ends the subscription. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  const b = bridge();
  if (!b) throw NOT_AVAILABLE;
  const id = b.listen(event, handler as EventHandler);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    b.unlisten(event, id);
  };
}

/**
 * The text of a failure, whatever shape it arrived in: the host rejects with plain strings,
 * the browser paths and module loading with `Error`s.
 */
export function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}
