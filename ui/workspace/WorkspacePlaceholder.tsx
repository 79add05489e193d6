/** Holds the workspace's place in the layout until the workspace view itself exists. */
export function WorkspacePlaceholder() {
  return <div data-workspace-placeholder="" style={{ flex: 1, minHeight: 0 }} />;
}
