// Every operation of the workspace, assembled from one module per concern over one shared
// context: the selection and the menus, the command flows, the review loop and the split.
import { fileFlows } from './fileFlows';
import { reviewLoop } from './reviewLoop';
import { selectionActions } from './selectionActions';
import { splitActions } from './splitActions';
import { workspaceContext, type WorkspaceDeps } from './workspaceContext';

export type { HostOps, UpdaterView, WorkspaceDeps } from './workspaceContext';
export { REARM_DELAY_MS } from './reviewLoop';
export { RAIL_TOP_HEIGHT } from './splitLayout';

export type WorkspaceOperations = ReturnType<typeof createWorkspaceOperations>;

export function createWorkspaceOperations(deps: WorkspaceDeps) {
  const ctx = workspaceContext(deps);
  return {
    ...selectionActions(ctx),
    ...fileFlows(ctx),
    ...reviewLoop(ctx),
    ...splitActions(ctx),
  };
}
