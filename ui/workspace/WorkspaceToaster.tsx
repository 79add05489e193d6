// The workspace's one toaster, at the bottom end of the window, and the hook that shows a
// flow's message in it.
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { Link, Toast, ToastBody, ToastFooter, Toaster, ToastTitle, useToastController } from '@fluentui/react-components';
import type { ToastMessage } from './flowToasts';

export const WORKSPACE_TOASTER_ID = 'workspace-toaster';

export function FlowToast({ title, body, footer }: ToastMessage) {
  return (
    <Toast>
      <ToastTitle>{title}</ToastTitle>
      {body ? <ToastBody>{body}</ToastBody> : null}
      {footer ? (
        <ToastFooter>
          <Link onClick={footer.onClick}>{footer.label}</Link>
        </ToastFooter>
      ) : null}
    </Toast>
  );
}

// A first toast has the toaster insert its own style rules (which has the page's style text
// written again and every element's style worked out anew), run code that never ran and lay
// out a toast for the first time, in the very task that ends an export. `warmToasterAhead`
// pays for that while the page is idle: a toaster of its own shows one toast, in a layer
// nobody sees, reads out, points at or focuses, and takes it down again.
let warmUp: (() => Promise<void>) | null = null;
let toastShown = false;

/** Resolves once the warm-up toast is gone; at once where there is no workspace or a toast was already shown. */
export function warmToasterAhead(): Promise<void> {
  return toastShown || !warmUp ? Promise.resolve() : warmUp();
}

const WARM_UP_TOASTER_ID = 'workspace-toaster-warm-up';
/** A toast with every part a flow's may have, to be drawn ahead; read by nobody. */
export const WARM_UP_TOAST: ToastMessage = {
  title: 'Ready',
  body: 'Lunvar',
  footer: { label: 'Open', onClick: () => {} },
  intent: 'success',
};
// Should the toast never report itself gone (an engine that skips its animations' ends), the
// layer still goes.
const WARM_UP_LIMIT_MS = 5000;
// A point that takes no room: the toaster inside places itself against the window as the
// workspace's does. No larger, as the engine paints again all a layer covers when it comes
// and goes.
const UNSEEN: CSSProperties = {
  position: 'fixed',
  top: 0,
  left: 0,
  width: 0,
  height: 0,
  visibility: 'hidden',
  pointerEvents: 'none',
};
const silent = () => {};

function ToasterWarmUp({ onDone }: { onDone: () => void }) {
  const [layer, setLayer] = useState<HTMLDivElement | null>(null);
  const { dispatchToast, dismissToast } = useToastController(WARM_UP_TOASTER_ID);
  useEffect(() => {
    if (!layer) return;
    const limit = setTimeout(onDone, WARM_UP_LIMIT_MS);
    dispatchToast(<FlowToast {...WARM_UP_TOAST} />, {
      toastId: 'warm-up',
      intent: WARM_UP_TOAST.intent,
      // In and out as a flow's toast goes: the end of its entrance starts its timer.
      onStatusChange: (_event, { status }) => {
        if (status === 'visible') dismissToast('warm-up');
        if (status === 'unmounted') {
          clearTimeout(limit);
          onDone();
        }
      },
    });
    return () => clearTimeout(limit);
  }, [layer, dispatchToast, dismissToast, onDone]);
  return (
    <div ref={setLayer} style={UNSEEN} aria-hidden="true" inert data-toaster-warm-up="">
      {/* `announce`: no live region of its own, and nothing said. */}
      {layer ? <Toaster toasterId={WARM_UP_TOASTER_ID} position="bottom-end" mountNode={layer} announce={silent} /> : null}
    </div>
  );
}

export function WorkspaceToaster() {
  const [warming, setWarming] = useState(false);
  const done = useRef<(() => void) | null>(null);
  useEffect(() => {
    // Once only: a second request (its warm-up under way or over) has nothing left to wait for.
    const request = () =>
      done.current
        ? Promise.resolve()
        : new Promise<void>((resolve) => {
            done.current = resolve;
            setWarming(true);
          });
    warmUp = request;
    return () => {
      if (warmUp === request) warmUp = null;
      done.current?.();
    };
  }, []);
  const finish = useCallback(() => {
    setWarming(false);
    done.current?.();
  }, []);
  return (
    <>
      <Toaster toasterId={WORKSPACE_TOASTER_ID} position="bottom-end" />
      {warming ? <ToasterWarmUp onDone={finish} /> : null}
    </>
  );
}

export function useNotify(): (toast: ToastMessage) => void {
  const { dispatchToast } = useToastController(WORKSPACE_TOASTER_ID);
  return useCallback(
    (toast: ToastMessage) => {
      toastShown = true;
      dispatchToast(<FlowToast {...toast} />, { intent: toast.intent });
    },
    [dispatchToast],
  );
}
