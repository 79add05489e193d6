// A part whose first drawing is costly, shown a frame after what makes way for it: the frame
// that answers the key or click that asked for it is drawn without it, so that answer comes
// at once, and the part follows in the next frame.
import { useEffect, useState } from 'react';

/** `shown`, except that its turn to true counts only once a frame has been painted since. */
export function useShownAfterPaint(shown: boolean): boolean {
  const [painted, setPainted] = useState(shown);
  useEffect(() => {
    if (!shown) {
      setPainted(false);
      return;
    }
    if (painted) return;
    // A frame's callbacks run before it is painted; a task queued from one runs after.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setPainted(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [shown, painted]);
  return shown && painted;
}
