// A part whose first drawing is costly, shown a frame after what makes way for it: the frame
// that answers the key or click that asked for it is drawn without it, so that answer comes
// at once, and the part follows in the next frame.
import { useCallback, useEffect, useState } from 'react';
import { flushSync } from 'react-dom';

/** Runs `run` once the next frame has been painted; the function returned calls it off. */
export function afterNextPaint(run: () => void): () => void {
  // A frame's callbacks run before it is painted; a task queued from one runs after.
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * `shown`, except that its turn to true counts only once a frame has been painted since; and
 * `showNow`, for an action that needs the part before then: it is drawn at once, so a key
 * pressed in that frame acts on it rather than on nothing. Call it from an event or a timer,
 * never while rendering.
 */
export function useShownAfterPaint(shown: boolean): [boolean, () => void] {
  const [painted, setPainted] = useState(shown);
  useEffect(() => {
    if (!shown) {
      setPainted(false);
      return;
    }
    if (painted) return;
    return afterNextPaint(() => setPainted(true));
  }, [shown, painted]);
  const showNow = useCallback(() => flushSync(() => setPainted(true)), []);
  return [shown && painted, showNow];
}
