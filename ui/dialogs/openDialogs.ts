// Which editing dialogs are open right now. Work in an open editor lives only in its
// private copy, so whatever would throw the page away (the updater's automatic restart)
// asks here first.
import { useEffect } from 'react';
import { FileStore } from '../pipeline';

const open = new Set<symbol>();

/** Marks an editing dialog open; call the returned function when it closes (once is enough). */
export function registerOpenDialog(name: string): () => void {
  const entry = Symbol(name);
  open.add(entry);
  return () => void open.delete(entry);
}

export function anyDialogOpen(): boolean {
  return open.size > 0;
}

/** For dialog components: registered while `isOpen` holds and the component is mounted. */
export function useOpenDialogRegistration(name: string, isOpen: boolean): void {
  useEffect(() => (isOpen ? registerOpenDialog(name) : undefined), [name, isOpen]);
}

/** A data-rules draft exists: rules being edited that are neither applied nor reverted yet. */
export function hasDraftRules(): boolean {
  return FileStore.getState().draftRules !== null;
}

/** Unsaved editing anywhere: an open editing dialog or a data-rules draft. */
export function isEditingInProgress(): boolean {
  return anyDialogOpen() || hasDraftRules();
}
