import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AnimationRelease, SWEEP_AFTER_MS, SWEEPS_AFTER_AN_END } from './animationRelease';

const WEBKIT_GTK = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15';
const CHROME = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';
const FIREFOX = 'Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0';

// The engine's animation as far as the release sees it: its state, its element, its timeline.
class FakeAnimation extends EventTarget {
  playState: AnimationPlayState = 'running';
  timeline: object | null = { kind: 'document timeline' };
  effect: { target: Element | null };
  cancelled = 0;
  constructor(target: Element) {
    super();
    this.effect = { target };
  }
  cancel() {
    this.cancelled += 1;
    const wasIdle = this.playState === 'idle';
    this.playState = 'idle';
    if (!wasIdle) this.dispatchEvent(new Event('cancel'));
  }
  finish() {
    this.playState = 'finished';
    this.dispatchEvent(new Event('finish'));
  }
}

const made: FakeAnimation[] = [];
const engineAnimate = vi.fn(function (this: Element) {
  const animation = new FakeAnimation(this);
  made.push(animation);
  return animation as unknown as Animation;
});
let before: Element['animate'];

function animated(): { element: HTMLElement; animation: FakeAnimation; returned: Animation } {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const returned = element.animate([{ opacity: 0 }, { opacity: 1 }], { duration: 100, fill: 'forwards' });
  return { element, animation: made[made.length - 1], returned };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  before = Element.prototype.animate;
  Element.prototype.animate = engineAnimate as unknown as Element['animate'];
  made.length = 0;
  engineAnimate.mockClear();
  document.body.innerHTML = '';
});

afterEach(() => {
  AnimationRelease.uninstall();
  Element.prototype.animate = before;
  vi.useRealTimers();
});

describe('AnimationRelease', () => {
  it.each([CHROME, FIREFOX])('stays out of other engines: %s', (ua) => {
    AnimationRelease.install(ua);
    expect(Element.prototype.animate).toBe(engineAnimate);
  });

  it('hands the engine the same arguments and the caller the engine’s animation', () => {
    AnimationRelease.install(WEBKIT_GTK);
    const { element, animation, returned } = animated();
    expect(returned).toBe(animation);
    expect(engineAnimate).toHaveBeenCalledWith([{ opacity: 0 }, { opacity: 1 }], { duration: 100, fill: 'forwards' });
    expect(engineAnimate.mock.contexts[0]).toBe(element);
  });

  it('lets an ended animation go once its element has left the document, and no other', async () => {
    AnimationRelease.install(WEBKIT_GTK);
    const gone = animated();
    const stays = animated();
    const running = animated();
    const cancelledThenGone = animated();
    gone.animation.finish();
    stays.animation.finish();
    cancelledThenGone.animation.cancel();
    gone.element.remove();
    running.element.remove();
    cancelledThenGone.element.remove();
    await vi.advanceTimersByTimeAsync(SWEEP_AFTER_MS);

    for (const released of [gone, cancelledThenGone]) {
      expect(released.animation.playState).toBe('idle');
      expect(released.animation.timeline).toBeNull();
    }
    // Still filling the style of an element in sight: as it was.
    expect(stays.animation.playState).toBe('finished');
    expect(stays.animation.timeline).not.toBeNull();
    // Still running, though its element left: it ends first.
    expect(running.animation.playState).toBe('running');
    expect(running.animation.timeline).not.toBeNull();
    expect(AnimationRelease.trackedCount()).toBe(2);

    running.animation.finish();
    await vi.advanceTimersByTimeAsync(SWEEP_AFTER_MS);
    expect(running.animation.timeline).toBeNull();
    expect(AnimationRelease.trackedCount()).toBe(1);
  });

  it('looks again while an ended animation’s element is still in the document, for a while only', async () => {
    AnimationRelease.install(WEBKIT_GTK);
    const late = animated();
    const kept = animated();
    late.animation.finish();
    kept.animation.finish();
    await vi.advanceTimersByTimeAsync(SWEEP_AFTER_MS);
    // The element goes a little after its exit animation ended.
    late.element.remove();
    await vi.advanceTimersByTimeAsync(SWEEP_AFTER_MS);
    expect(late.animation.timeline).toBeNull();
    expect(late.animation.cancelled).toBe(1);

    // An element that stays does not keep a timer running for ever.
    await vi.advanceTimersByTimeAsync(SWEEP_AFTER_MS * (SWEEPS_AFTER_AN_END + 2));
    expect(vi.getTimerCount()).toBe(0);
    expect(kept.animation.timeline).not.toBeNull();
    // Its element's going is seen at the next animation's end.
    kept.element.remove();
    const next = animated();
    next.animation.finish();
    await vi.advanceTimersByTimeAsync(SWEEP_AFTER_MS);
    expect(kept.animation.timeline).toBeNull();
  });

  it('uninstall puts the engine’s animate back and stops looking', async () => {
    AnimationRelease.install(WEBKIT_GTK);
    const { element, animation } = animated();
    animation.finish();
    element.remove();
    AnimationRelease.uninstall();
    expect(Element.prototype.animate).toBe(engineAnimate);
    await vi.advanceTimersByTimeAsync(SWEEP_AFTER_MS);
    expect(animation.timeline).not.toBeNull();
  });
});
