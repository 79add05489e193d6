// PDF files enter by the "Add Files" dialog or by dropping them on the window. Both end as
// plain lists of local paths: host paths in the desktop host, browser-file paths elsewhere.
import type { Unlisten } from './bridge';
import { isInShell } from './environment';
import { pickPdfFiles, registerBrowserFile } from './hostBridge';
import { loadBinding } from './loadBinding';

export interface FileDropHandlers {
  /** Called repeatedly while a drag is over the window. */
  onEnter?: () => void;
  onLeave?: () => void;
  onDrop: (paths: string[]) => void;
}

/** The paths the user picked; empty when the dialog is cancelled. Failures reach the caller. */
export function chooseFilesToAdd(): Promise<string[]> {
  return pickPdfFiles();
}

export function isPdfName(name: string): boolean {
  return name.toLowerCase().endsWith('.pdf');
}

/** Reports drags over the window and the PDF paths dropped on it; resolves with the unsubscribe. */
export function subscribeFileDrop(handlers: FileDropHandlers): Promise<Unlisten> {
  return isInShell() ? subscribeHostDrop(handlers) : Promise.resolve(subscribeBrowserDrop(handlers));
}

async function subscribeHostDrop(handlers: FileDropHandlers): Promise<Unlisten> {
  const { getCurrentWindow } = await loadBinding('window');
  return getCurrentWindow().onDragDropEvent((event) => {
    switch (event.type) {
      case 'enter':
      case 'over':
        handlers.onEnter?.();
        break;
      case 'leave':
        handlers.onLeave?.();
        break;
      case 'drop':
        // The host reports the drop even when nothing in it is a PDF, so the overlay closes.
        handlers.onDrop(event.paths.filter(isPdfName));
        break;
    }
  });
}

function carriesFiles(event: DragEvent): boolean {
  const types = event.dataTransfer?.types;
  return types ? Array.from(types).includes('Files') : false;
}

function subscribeBrowserDrop(handlers: FileDropHandlers): Unlisten {
  const onDragOver = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    handlers.onEnter?.();
  };
  const onDragLeave = (event: DragEvent) => {
    // Moving between elements also fires drag-leave; only a null related target means the
    // pointer has left the window.
    if (event.relatedTarget === null) handlers.onLeave?.();
  };
  const onDrop = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    handlers.onLeave?.();
    const files = Array.from(event.dataTransfer?.files ?? []).filter((file) => isPdfName(file.name));
    const paths = files.map((file) => registerBrowserFile(file, file.name));
    if (paths.length > 0) handlers.onDrop(paths);
  };
  window.addEventListener('dragover', onDragOver);
  window.addEventListener('dragleave', onDragLeave);
  window.addEventListener('drop', onDrop);
  return () => {
    window.removeEventListener('dragover', onDragOver);
    window.removeEventListener('dragleave', onDragLeave);
    window.removeEventListener('drop', onDrop);
  };
}
