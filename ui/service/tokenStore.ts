// Where the service token rests between runs. Never in local storage: inside the host it
// goes to the desktop's secret store; without one, and in a plain browser, only memory.
import { invoke } from '../foundation/bridge';
import { isInShell } from '../foundation/environment';

const TOKEN_KEY = 'lunvar_token';

let warned = false;

function keepInMemoryOnly(reason: unknown): void {
  if (warned) return;
  warned = true;
  console.warn('[service] no secret store; the service token is kept in memory only:', reason);
}

/** The token saved by an earlier run, or null. */
export async function loadStoredToken(): Promise<string | null> {
  if (!isInShell()) return null;
  try {
    const value = await invoke<unknown>('plugin:secret|get', { key: TOKEN_KEY });
    return typeof value === 'string' && value !== '' ? value : null;
  } catch (e) {
    keepInMemoryOnly(e);
    return null;
  }
}

/** Saves the token for later runs, or forgets it when null. Failures only warn. */
export async function saveToken(token: string | null): Promise<void> {
  if (!isInShell()) return;
  try {
    if (token) await invoke('plugin:secret|set', { key: TOKEN_KEY, value: token });
    else await invoke('plugin:secret|delete', { key: TOKEN_KEY });
  } catch (e) {
    keepInMemoryOnly(e);
  }
}

/**
 * Earlier versions left the token in local storage in the clear. Take it out at once and
 * hand it to the secret store; the caller keeps it in memory for this run either way.
 */
export function takeLegacyToken(): string | null {
  let value: string | null = null;
  try {
    value = localStorage.getItem(TOKEN_KEY);
    if (value !== null) localStorage.removeItem(TOKEN_KEY);
  } catch {
    return null;
  }
  if (!value) return null;
  void saveToken(value);
  return value;
}
