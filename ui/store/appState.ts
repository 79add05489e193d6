import { removeAppState, replaceAppState, selectAppState } from './appStateQueries';
import { openSessionDatabase } from './sessionDatabase';

/** The stored text of a setting or flag, or null when there is none. */
export async function getAppState(key: string): Promise<string | null> {
  return selectAppState(await openSessionDatabase(), key);
}

export async function setAppState(key: string, value: string): Promise<void> {
  await replaceAppState(await openSessionDatabase(), key, value);
}

export async function deleteAppState(key: string): Promise<void> {
  await removeAppState(await openSessionDatabase(), key);
}
