// The workspace's key bindings, read against the stores at the moment of each key press;
// the same list goes to the shortcuts dialog.
import type { RefObject } from 'react';
import { isMacPlatform } from '../foundation/environment';
import { useShortcuts } from '../foundation/useShortcuts';
import { FileStore } from '../pipeline';
import type { CapturePanelHandle } from '../preview/capturePanelHandle';
import type { PreviewPaneHandle } from '../preview/previewTypes';
import { viewedIndex } from './derivedValues';
import { workspaceBindings, type BindingActions } from './workspaceBindings';
import type { WorkspaceStore } from './workspaceState';

export interface WorkspaceKeysDeps {
  view: WorkspaceStore;
  /** The rows the filter shows, as last drawn. */
  visibleIds: readonly string[];
  actions: BindingActions;
  preview: RefObject<PreviewPaneHandle | null>;
  capture: () => CapturePanelHandle | null;
}

export function useWorkspaceKeys({ view, visibleIds, actions, preview, capture }: WorkspaceKeysDeps) {
  const bindings = workspaceBindings({
    state: () => {
      const { files, isRenaming, autoRename } = FileStore.getState();
      const { selection, captureArmed } = view.getState();
      const index = viewedIndex(files, selection.selectedFileId);
      return {
        files,
        viewed: index < 0 ? null : files[index],
        viewedIndex: index,
        checkedCount: selection.checkedIds.size,
        visibleIds,
        captureArmed,
        isRenaming,
        autoRename,
      };
    },
    actions,
    preview: () => preview.current,
    capture,
    isMac: isMacPlatform(),
  });
  useShortcuts(bindings);
  return bindings;
}
