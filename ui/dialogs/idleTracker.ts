// How long the user has been away, for the updater's automatic install.

export const POINTER_MOVE_SAMPLE = 3000;

/** Milliseconds since the page started; unlike the wall clock it never jumps. */
export const monotonicNow = (): number => performance.now();

let lastActivity = monotonicNow();
let lastPointerSample = 0;
let installed = false;

export function startIdleTracker(): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  const options = { capture: true, passive: true };
  const active = () => {
    lastActivity = monotonicNow();
  };
  window.addEventListener('pointerdown', active, options);
  window.addEventListener('keydown', active, options);
  window.addEventListener('wheel', active, options);
  // Movement arrives many times a second; sampling it keeps the listener cheap.
  window.addEventListener(
    'pointermove',
    () => {
      const now = monotonicNow();
      if (now - lastPointerSample < POINTER_MOVE_SAMPLE) return;
      lastPointerSample = now;
      lastActivity = now;
    },
    options,
  );
}

export function idleMillis(): number {
  return monotonicNow() - lastActivity;
}
