import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useShownAfterPaint } from './shownAfterPaint';

beforeEach(() => void vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] }));
afterEach(() => void vi.useRealTimers());

const hook = (shown: boolean) => renderHook((props: { shown: boolean }) => useShownAfterPaint(props.shown)[0], { initialProps: { shown } });

describe('a part shown after the next paint', () => {
  it('turns shown only once a frame has been painted since it was asked for, and hides at once', () => {
    const { result, rerender } = hook(false);
    rerender({ shown: true });
    expect(result.current).toBe(false);
    // The frame's callbacks run before its paint: not yet.
    act(() => vi.advanceTimersToNextFrame());
    expect(result.current).toBe(false);
    act(() => vi.runOnlyPendingTimers());
    expect(result.current).toBe(true);
    // Kept while it stays asked for: no frame without it.
    rerender({ shown: true });
    expect(result.current).toBe(true);
    rerender({ shown: false });
    expect(result.current).toBe(false);
    // Asked for again: again after a paint.
    rerender({ shown: true });
    expect(result.current).toBe(false);
    act(() => vi.runAllTimers());
    expect(result.current).toBe(true);
  });

  it('is shown at once when asked for from the start, and a wait cut short leaves nothing behind', () => {
    expect(hook(true).result.current).toBe(true);
    const { result, rerender, unmount } = hook(false);
    rerender({ shown: true });
    rerender({ shown: false });
    act(() => vi.runAllTimers());
    expect(result.current).toBe(false);
    rerender({ shown: true });
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('is drawn at once for an action that needs it before its frame, and only while asked for', () => {
    const { result, rerender } = renderHook((props: { shown: boolean }) => useShownAfterPaint(props.shown), {
      initialProps: { shown: false },
    });
    // Not asked for: it stays hidden.
    act(() => result.current[1]());
    expect(result.current[0]).toBe(false);
    rerender({ shown: true });
    act(() => vi.runAllTimers());
    rerender({ shown: false });
    rerender({ shown: true });
    expect(result.current[0]).toBe(false);
    // C pressed in the frame after a first view: shown before the call returns, nothing left waiting.
    result.current[1]();
    expect(result.current[0]).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });
});
