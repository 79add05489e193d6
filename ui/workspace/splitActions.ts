// The height of the top area: the rules rail raising it and giving it back, the rail's
// growth, the divider drag.
import { grownHeight, railOpenHeight } from './splitLayout';
import type { WorkspaceContext } from './workspaceContext';

export function splitActions(ctx: WorkspaceContext) {
  const { view } = ctx.deps;
  return {
    openRulesRail() {
      const { topHeight } = view.getState();
      view.setState({ rememberedHeight: topHeight, topHeight: railOpenHeight(topHeight), rulesRailOpen: true });
    },
    /** The rail's content overflows by `extra` pixels; `limit` is L at this moment. */
    growTopArea(extra: number, limit: number) {
      const { topHeight } = view.getState();
      const grown = grownHeight(topHeight, extra, limit);
      if (grown !== topHeight) view.setState({ topHeight: grown });
    },
    /** A divider drag: its own height from now on, which closing the rail does not undo. */
    setDraggedHeight(topHeight: number) {
      view.setState({ topHeight, rememberedHeight: null });
    },
    closeRulesRail() {
      ctx.store().revertDraftRules();
      const { rememberedHeight } = view.getState();
      view.setState({
        rulesRailOpen: false,
        rememberedHeight: null,
        ...(rememberedHeight !== null ? { topHeight: rememberedHeight } : {}),
      });
    },
  };
}
