// While the view is shown: files dragged over the window show the drop overlay, and dropped
// PDFs are added. The subscription is made asynchronously and ended as soon as it exists.
import { useEffect } from 'react';
import type { Unlisten } from '../foundation/bridge';
import { subscribeFileDrop } from '../foundation/fileIntake';
import type { WorkspaceStore } from './workspaceState';

export function useFileDrops(view: WorkspaceStore, addDroppedFiles: (paths: readonly string[]) => void): void {
  useEffect(() => {
    let unlisten: Unlisten | null = null;
    let gone = false;
    const overlay = (shown: boolean) => {
      if (view.getState().dropOverlay !== shown) view.setState({ dropOverlay: shown });
    };
    subscribeFileDrop({
      onEnter: () => overlay(true),
      onLeave: () => overlay(false),
      onDrop: (paths) => {
        overlay(false);
        addDroppedFiles(paths);
      },
    }).then(
      (stop) => (gone ? stop() : (unlisten = stop)),
      (err) => console.error('[add]', err),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [view, addDroppedFiles]);
}
