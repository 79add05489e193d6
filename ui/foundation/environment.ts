// Host-or-browser and Mac-or-other tests. Each reads the environment afresh on every call,
// so the answer is right from the first render and follows test doubles.
import { hasBridge } from './bridge';

function userAgent(): string {
  return typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? '');
}

/** True inside the desktop host: its bridge global is present on the window. */
export function isInShell(): boolean {
  return hasBridge();
}

export function isMacUserAgent(): boolean {
  return userAgent().includes('Mac');
}

export function isMacShell(): boolean {
  return isInShell() && isMacUserAgent();
}

export function isMacPlatform(): boolean {
  const ua = userAgent();
  return ua.includes('Mac') || ua.includes('iPhone') || ua.includes('iPad');
}
