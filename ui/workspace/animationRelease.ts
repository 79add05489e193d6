// WebKit keeps a script animation alive for as long as it has a timeline, finished and
// cancelled ones too, and the animation keeps the element it animated, with the element's
// whole tree. The toolkit animates every dialog, toast and menu in and out, so each one stayed
// in memory after it closed (about 1 MB for a small dialog, more for the settings). Once an
// animation no longer runs and its element has left the document, nothing can show it again:
// it is cancelled and taken off its timeline, which lets the engine free it.
import { needsStyleMirror } from './styleMirror';

/** How long after an animation ends the animations are looked over. */
export const SWEEP_AFTER_MS = 1000;
/**
 * Looks over again while ended animations still have their element in the document: the
 * element usually goes a frame or two after its exit animation ends, on a loaded machine later.
 */
export const SWEEPS_AFTER_AN_END = 5;

interface ReleaseState {
  originalAnimate: Element['animate'];
  tracked: Set<Animation>;
  timer: ReturnType<typeof setTimeout> | undefined;
  sweepsLeft: number;
}

let state: ReleaseState | null = null;

function targetOf(animation: Animation): Element | null {
  const effect = animation.effect as KeyframeEffect | null;
  return effect?.target ?? null;
}

/** An animation that runs, or was paused, may still be shown; its end brings a sweep. */
const mayRunOn = (animation: Animation) => animation.playState === 'running' || animation.playState === 'paused';

function release(s: ReleaseState, animation: Animation): void {
  s.tracked.delete(animation);
  animation.removeEventListener('finish', scheduleSweep);
  animation.removeEventListener('cancel', scheduleSweep);
  try {
    // A finished one still fills its element's style: cancelled, it no longer does, and it
    // can no longer become relevant once it has no timeline.
    animation.cancel();
    animation.timeline = null;
  } catch {
    // An engine that refuses either keeps the animation, as it would have anyway.
  }
}

function sweep(): void {
  const s = state;
  if (!s) return;
  s.timer = undefined;
  let waiting = false;
  for (const animation of [...s.tracked]) {
    if (mayRunOn(animation)) continue;
    if (targetOf(animation)?.isConnected) {
      waiting = true;
      continue;
    }
    release(s, animation);
  }
  if (waiting && s.sweepsLeft > 0) {
    s.sweepsLeft -= 1;
    s.timer = setTimeout(sweep, SWEEP_AFTER_MS);
  }
}

function scheduleSweep(): void {
  const s = state;
  if (!s) return;
  s.sweepsLeft = SWEEPS_AFTER_AN_END;
  if (s.timer === undefined) s.timer = setTimeout(sweep, SWEEP_AFTER_MS);
}

export const AnimationRelease = {
  /** Starts releasing ended animations in the WebKit engines the style mirror runs in. */
  install(userAgent: string = navigator.userAgent): void {
    if (state || !needsStyleMirror(userAgent) || typeof Element.prototype.animate !== 'function') return;
    const originalAnimate = Element.prototype.animate;
    const s: ReleaseState = { originalAnimate, tracked: new Set(), timer: undefined, sweepsLeft: 0 };
    Element.prototype.animate = function animate(this: Element, ...args: Parameters<Element['animate']>) {
      const animation = originalAnimate.apply(this, args);
      if (animation && state === s) {
        s.tracked.add(animation);
        animation.addEventListener('finish', scheduleSweep);
        animation.addEventListener('cancel', scheduleSweep);
        scheduleSweep();
      }
      return animation;
    };
    state = s;
  },

  /** Restores the page as it was before `install`; the page itself never needs this. */
  uninstall(): void {
    if (!state) return;
    Element.prototype.animate = state.originalAnimate;
    clearTimeout(state.timer);
    state = null;
  },

  /** How many animations wait to be released (for tests). */
  trackedCount(): number {
    return state?.tracked.size ?? 0;
  },
};
