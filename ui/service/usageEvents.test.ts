import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../foundation/fakeBridge';
import type { UsageEvent } from './wireRecords';

let events: typeof import('./usageEvents');
let posted: UsageEvent[][];
let postEvents: ReturnType<typeof vi.fn<(batch: UsageEvent[]) => Promise<void>>>;

async function freshPage(inShell: boolean) {
  vi.resetModules();
  delete window.__WEFT__;
  if (inShell) installFakeBridge({ 'plugin:secret|get': null });
  const { api } = await import('./api');
  posted = [];
  postEvents = vi.fn(async (batch: UsageEvent[]) => void posted.push(batch));
  vi.spyOn(api, 'postEvents').mockImplementation(postEvents);
  events = await import('./usageEvents');
}

beforeEach(async () => {
  vi.useFakeTimers();
  await freshPage(true);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__WEFT__;
});

const counts = () => posted.map((batch) => batch.map((e) => (e.payload as { n: number }).n));

describe('batching', () => {
  it('sends one event alone 4000 ms after it was raised, stamped with its time', async () => {
    vi.setSystemTime(new Date('2026-03-01T10:00:00.000Z'));
    events.trackEvent('files_renamed', { n: 1 });
    await vi.advanceTimersByTimeAsync(3999);
    expect(posted).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(posted).toEqual([[{ type: 'files_renamed', payload: { n: 1 }, occurred_at: '2026-03-01T10:00:00.000Z' }]]);
  });

  it('later events share the first one\'s deadline', async () => {
    events.trackEvent('files_renamed', { n: 1 });
    await vi.advanceTimersByTimeAsync(3000);
    events.trackEvent('files_renamed', { n: 2 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(counts()).toEqual([[1, 2]]);
  });

  it('the 100th event sends all 100 at once and cancels the timer', async () => {
    for (let n = 1; n <= 100; n++) events.trackEvent('files_exported', { n });
    await vi.advanceTimersByTimeAsync(0);
    expect(counts()).toEqual([Array.from({ length: 100 }, (_, i) => i + 1)]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(posted).toHaveLength(1);
  });

  it('a failed send drops its batch; the next event starts afresh', async () => {
    postEvents.mockRejectedValueOnce(new Error('503'));
    events.trackEvent('client_error', { n: 1 });
    await vi.advanceTimersByTimeAsync(4000);
    events.trackEvent('client_error', { n: 2 });
    await vi.advanceTimersByTimeAsync(4000);
    expect(postEvents).toHaveBeenCalledTimes(2);
    expect(counts()).toEqual([[2]]);
  });

  it('events raised while a batch is in flight go into the next batch', async () => {
    let release!: () => void;
    postEvents.mockImplementationOnce(async (batch: UsageEvent[]) => {
      posted.push(batch);
      await new Promise<void>((r) => (release = r));
    });
    events.trackEvent('files_renamed', { n: 1 });
    const first = events.flushEvents();
    events.trackEvent('files_renamed', { n: 2 });
    await events.flushEvents();
    release();
    await first;
    expect(counts()).toEqual([[1], [2]]);
  });
});

describe('flushing on hiding and unloading', () => {
  it('hiding the window sends what is queued, and nothing when the queue is empty', async () => {
    events.installEventFlush();
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(postEvents).not.toHaveBeenCalled();

    events.trackEvent('files_renamed', { n: 1 });
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(counts()).toEqual([[1]]);

    visibility.mockReturnValue('visible');
    events.trackEvent('files_renamed', { n: 2 });
    document.dispatchEvent(new Event('visibilitychange'));
    window.dispatchEvent(new Event('beforeunload'));
    await vi.advanceTimersByTimeAsync(0);
    expect(counts()).toEqual([[1], [2]]);
  });

  it('in a plain browser nothing is queued, installed or sent', async () => {
    await freshPage(false);
    events.installEventFlush();
    events.trackEvent('files_renamed', { n: 1 });
    window.dispatchEvent(new Event('beforeunload'));
    await vi.advanceTimersByTimeAsync(10_000);
    await events.flushEvents();
    expect(postEvents).not.toHaveBeenCalled();
  });
});
