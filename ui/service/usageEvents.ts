// Usage facts for the service, queued and sent in batches. Recorded only inside the desktop
// host; sending is best effort, so a batch that cannot be sent is dropped.
import { isInShell } from '../foundation/environment';
import { api } from './api';
import type { UsageEvent } from './wireRecords';

export const EVENT_BATCH_SIZE = 100;
export const EVENT_FLUSH_DELAY_MS = 4000;

let queue: UsageEvent[] = [];
let flushTimer: ReturnType<typeof setTimeout> | null = null;
let flushInstalled = false;

export function trackEvent(type: UsageEvent['type'], payload: UsageEvent['payload']): void {
  if (!isInShell()) return;
  queue.push({ type, payload, occurred_at: new Date().toISOString() });
  if (queue.length >= EVENT_BATCH_SIZE) {
    void flushEvents();
    return;
  }
  // The deadline belongs to the batch's first event; later events do not push it back.
  flushTimer ??= setTimeout(() => void flushEvents(), EVENT_FLUSH_DELAY_MS);
}

export async function flushEvents(): Promise<void> {
  if (flushTimer !== null) {
    clearTimeout(flushTimer);
    flushTimer = null;
  }
  if (queue.length === 0) return;
  // Taken out before sending: events raised meanwhile go into the next batch.
  const batch = queue;
  queue = [];
  try {
    await api.postEvents(batch);
  } catch {
    // dropped, by design: usage facts are not worth a retry or a message
  }
}

/** Sends what is queued when the window is hidden or the page goes away. */
export function installEventFlush(): void {
  if (!isInShell() || flushInstalled) return;
  flushInstalled = true;
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') void flushEvents();
  });
  window.addEventListener('beforeunload', () => void flushEvents());
}
