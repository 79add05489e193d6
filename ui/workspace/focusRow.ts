// Puts the keyboard focus on a table row by its file id. The body is virtualised, so the row
// may not be drawn yet: then the table is watched and the row focused the moment it appears.

const WAIT_MS = 500;

export function rowSelector(id: string): string {
  return `[data-row-id="${CSS.escape(id)}"]`;
}

export function focusRow(container: HTMLElement, id: string): void {
  const selector = rowSelector(id);
  const found = container.querySelector<HTMLElement>(selector);
  if (found) {
    found.focus({ preventScroll: true });
    return;
  }
  const watcher = new MutationObserver(() => {
    const row = container.querySelector<HTMLElement>(selector);
    if (!row) return;
    watcher.disconnect();
    clearTimeout(timer);
    row.focus({ preventScroll: true });
  });
  watcher.observe(container, { childList: true, subtree: true });
  // A row that does not come in time stays unfocused; nothing is reported.
  const timer = setTimeout(() => watcher.disconnect(), WAIT_MS);
}
