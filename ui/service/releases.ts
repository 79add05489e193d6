// What's new: the published release notes and the version the user has last seen.
import { create } from 'zustand';
import { APP_VERSION } from '../foundation/appInfo';
import { getSetting, setSetting } from '../store/settings';
import { fetchReleaseNotes, readCachedReleases, type ReleaseNote } from './releasesFeed';
import { compareVersions } from './releasesVersion';

export { compareVersions } from './releasesVersion';
export { formatReleaseDate, isCalendarDate } from './releasesDate';
export { FEED_URL, fetchReleaseNotes, parseReleaseNote, type ReleaseNote } from './releasesFeed';

export interface ReleasesState {
  /** Newest first; never a release newer than the running version. */
  releases: ReleaseNote[];
  lastSeen: string | null;
}

export const useReleasesStore = create<ReleasesState>()(() => ({ releases: [], lastSeen: null }));
export const ReleasesStore = useReleasesStore;

const LAST_SEEN_KEY = 'last_seen_version';

const published = (releases: ReleaseNote[]) =>
  releases.filter((r) => compareVersions(r.version, APP_VERSION) <= 0);

/** The releases newer than `lastSeen`; all of them when nothing was seen yet. */
export function unseenReleases(releases: ReleaseNote[], lastSeen: string | null): ReleaseNote[] {
  if (lastSeen === null) return releases;
  return releases.filter((r) => compareVersions(r.version, lastSeen) > 0);
}

/** The cached list at once, then the fetched one. Rejects only when the settings read fails. */
export async function loadReleases(): Promise<void> {
  const lastSeen = await getSetting(LAST_SEEN_KEY);
  const cached = readCachedReleases();
  if (cached.length > 0) ReleasesStore.setState({ releases: published(cached), lastSeen });
  else ReleasesStore.setState({ lastSeen });
  const fetched = await fetchReleaseNotes();
  ReleasesStore.setState({ releases: published(fetched) });
}

/** Records the running version (not the newest release's) as seen. */
export async function markReleasesSeen(): Promise<void> {
  await setSetting(LAST_SEEN_KEY, APP_VERSION);
  ReleasesStore.setState({ lastSeen: APP_VERSION });
}

/** On a first start the releases up to the running version are not news. */
export async function seedLastSeenVersion(): Promise<void> {
  if ((await getSetting(LAST_SEEN_KEY)) !== null) return;
  await setSetting(LAST_SEEN_KEY, APP_VERSION);
  ReleasesStore.setState({ lastSeen: APP_VERSION });
}
