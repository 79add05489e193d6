// Where the service token rests between runs. Never in local storage: inside the host it
// goes to the desktop's secret store; without one, and in a plain browser, only memory.
import { invoke } from '../foundation/bridge';
import { isInShell } from '../foundation/environment';

const TOKEN_KEY = 'lunvar_token';

/**
 * A locked keyring answers only once its unlock prompt is dealt with, which may be never;
 * every request waits for the stored token, so the wait is short.
 */
export const SECRET_STORE_WAIT_MS = 3000;

let warned = false;

function keepInMemoryOnly(reason: unknown): void {
  if (warned) return;
  warned = true;
  console.warn('[service] no secret store; the service token is kept in memory only:', reason);
}

/** The token saved by an earlier run, or null; null also when the secret store does not answer in time. */
export async function loadStoredToken(): Promise<string | null> {
  if (!isInShell()) return null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<'late'>((resolve) => {
    timer = setTimeout(() => resolve('late'), SECRET_STORE_WAIT_MS);
  });
  try {
    const value = await Promise.race([invoke<unknown>('plugin:secret|get', { key: TOKEN_KEY }), late]);
    if (value === 'late') {
      keepInMemoryOnly(`no answer within ${SECRET_STORE_WAIT_MS} ms`);
      return null;
    }
    return typeof value === 'string' && value !== '' ? value : null;
  } catch (e) {
    keepInMemoryOnly(e);
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/** Saves the token for later runs, or forgets it when null. Failures only warn; the result says whether it was stored. */
export async function saveToken(token: string | null): Promise<boolean> {
  if (!isInShell()) return false;
  try {
    if (token) await invoke('plugin:secret|set', { key: TOKEN_KEY, value: token });
    else await invoke('plugin:secret|delete', { key: TOKEN_KEY });
    return true;
  } catch (e) {
    keepInMemoryOnly(e);
    return false;
  }
}

function removeLegacyToken(value: string): void {
  try {
    if (localStorage.getItem(TOKEN_KEY) === value) localStorage.removeItem(TOKEN_KEY);
  } catch {
    // Unavailable storage holds nothing to remove.
  }
}

/**
 * Earlier versions left the token in local storage in the clear. Inside the host it is taken
 * out once the secret store holds it, so a refused store does not lose the sign-in; a plain
 * browser has no such store and keeps it in memory only. The caller keeps it for this run.
 */
export function takeLegacyToken(): string | null {
  let value: string | null = null;
  try {
    value = localStorage.getItem(TOKEN_KEY);
  } catch {
    return null;
  }
  if (value === null) return null;
  if (!value || !isInShell()) {
    removeLegacyToken(value);
    return value || null;
  }
  const legacy = value;
  void saveToken(legacy).then((stored) => {
    if (stored) removeLegacyToken(legacy);
  });
  return value;
}
