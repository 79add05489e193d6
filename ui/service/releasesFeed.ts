// The release-notes feed of the service's web site, and its copy in local storage from the
// last successful fetch. A plain GET: not the service client (no token, no retries).
import { compareVersionParts, versionParts } from './releasesVersion';
import { isServiceWebAddress, SERVICE_WEB_SITE } from './webSite';

export interface ReleaseNote {
  version: string;
  date: string;
  headline: string;
  feature: boolean;
  summary: string[];
  url: string;
  embedUrl: string;
}

export const FEED_URL = `${SERVICE_WEB_SITE}/whats-new.json`;
export const WHATS_NEW_CACHE_KEY = 'lunvar_whats_new_cache';

const nonEmptyText = (v: unknown): v is string => typeof v === 'string' && v.length > 0;

/** One valid entry with its seven fields, or undefined when any rule fails. */
export function parseReleaseNote(entry: unknown): ReleaseNote | undefined {
  if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) return undefined;
  const e = entry as Record<string, unknown>;
  const { version, date, headline, summary, url, embedUrl } = e;
  if (!nonEmptyText(version) || !nonEmptyText(date) || !nonEmptyText(headline)) return undefined;
  if (!nonEmptyText(url) || !nonEmptyText(embedUrl)) return undefined;
  if (!Array.isArray(summary) || summary.length === 0 || !summary.every(nonEmptyText)) return undefined;
  // The release page is opened by the system and the embedded page is framed in the
  // window: only addresses on the service's own web site.
  if (!isServiceWebAddress(url) || !isServiceWebAddress(embedUrl)) return undefined;
  return { version, date, headline, feature: e.feature === true, summary: [...summary], url, embedUrl };
}

/** The valid entries, newest first (a stable sort keeps the feed order of equal versions); null when malformed. */
export function readFeedDocument(doc: unknown): ReleaseNote[] | null {
  if (typeof doc !== 'object' || doc === null || Array.isArray(doc)) return null;
  const releases = (doc as Record<string, unknown>).releases;
  if (!Array.isArray(releases)) return null;
  const keyed: Array<{ parts: number[]; note: ReleaseNote }> = [];
  for (const entry of releases) {
    const note = parseReleaseNote(entry);
    if (note) keyed.push({ parts: versionParts(note.version), note });
  }
  return keyed.sort((a, b) => compareVersionParts(b.parts, a.parts)).map((k) => k.note);
}

/** The list kept from the last successful fetch; empty when there is none or it cannot be read. */
export function readCachedReleases(): ReleaseNote[] {
  try {
    const text = localStorage.getItem(WHATS_NEW_CACHE_KEY);
    if (text === null) return [];
    return readFeedDocument(JSON.parse(text)) ?? [];
  } catch {
    return [];
  }
}

function writeCache(releases: ReleaseNote[]): void {
  try {
    localStorage.setItem(WHATS_NEW_CACHE_KEY, JSON.stringify({ releases }));
  } catch (err) {
    // Full or unavailable storage must not hide what was just fetched; the next start
    // shows the older copy until a fetch arrives.
    console.warn('[whats-new] cache write failed:', err);
  }
}

/** The fetched list (and the cache replaced by it); on any failure the cached list. Never rejects. */
export async function fetchReleaseNotes(): Promise<ReleaseNote[]> {
  try {
    const response = await fetch(FEED_URL, { cache: 'no-cache' });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const releases = readFeedDocument(await response.json());
    if (releases === null) throw new Error('malformed payload');
    writeCache(releases);
    return releases;
  } catch (err) {
    console.warn('[whats-new] load failed:', err);
    return readCachedReleases();
  }
}
