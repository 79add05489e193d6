import { isInShell } from '../foundation/environment';

let version: string | null = null;

/** The application's version as the host reports it; null until it answers, and in a browser. */
export function applicationVersion(): string | null {
  return version;
}

/** Asks the host once, without waiting; any failure leaves the version unknown. */
export function requestApplicationVersion(): void {
  if (!isInShell()) return;
  import('../foundation/bindings/app')
    .then(({ getVersion }) => getVersion())
    .then(
      (v) => {
        version = typeof v === 'string' ? v : null;
      },
      () => {},
    );
}
