// The workspace's one toaster, at the bottom end of the window, and the hook that shows a
// flow's message in it.
import { useCallback } from 'react';
import { Link, Toast, ToastBody, ToastFooter, Toaster, ToastTitle, useToastController } from '@fluentui/react-components';
import type { ToastMessage } from './flowToasts';

export const WORKSPACE_TOASTER_ID = 'workspace-toaster';

export function WorkspaceToaster() {
  return <Toaster toasterId={WORKSPACE_TOASTER_ID} position="bottom-end" />;
}

export function useNotify(): (toast: ToastMessage) => void {
  const { dispatchToast } = useToastController(WORKSPACE_TOASTER_ID);
  return useCallback(
    ({ title, body, footer, intent }: ToastMessage) =>
      dispatchToast(
        <Toast>
          <ToastTitle>{title}</ToastTitle>
          {body ? <ToastBody>{body}</ToastBody> : null}
          {footer ? (
            <ToastFooter>
              <Link onClick={footer.onClick}>{footer.label}</Link>
            </ToastFooter>
          ) : null}
        </Toast>,
        { intent },
      ),
    [dispatchToast],
  );
}
