import { isInShell } from '../foundation/environment';
import { deleteAppState, getAppState, setAppState } from './appState';

const STORAGE_PREFIX = 'lunvar_';

// One read per key in flight, so concurrent callers share it and a value is moved at most once.
const pendingReads = new Map<string, Promise<string | null>>();

export function getSetting(key: string): Promise<string | null> {
  if (!isInShell()) return Promise.resolve().then(() => localStorage.getItem(STORAGE_PREFIX + key));

  const pending = pendingReads.get(key);
  if (pending) return pending;

  const read = readHostSetting(key).finally(() => pendingReads.delete(key));
  pendingReads.set(key, read);
  return read;
}

async function readHostSetting(key: string): Promise<string | null> {
  // An empty text is a stored value too; only a missing row looks at what older versions left.
  const stored = await getAppState(key);
  if (stored !== null) return stored;

  const legacy = localStorage.getItem(STORAGE_PREFIX + key);
  if (legacy === null) return null;
  await setAppState(key, legacy);
  localStorage.removeItem(STORAGE_PREFIX + key);
  return legacy;
}

export async function setSetting(key: string, value: string): Promise<void> {
  if (isInShell()) await setAppState(key, value);
  else localStorage.setItem(STORAGE_PREFIX + key, value);
}

export async function removeSetting(key: string): Promise<void> {
  localStorage.removeItem(STORAGE_PREFIX + key);
  if (isInShell()) await deleteAppState(key);
}

/** Settings that live in the database inside the host and in local storage in a browser. */
export const AppSettings = { getSetting, setSetting, removeSetting };
