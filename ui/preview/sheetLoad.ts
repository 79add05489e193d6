// Where the load of one sheet stands, as one value that names the sheet it is for. Every
// answer of a load names its sheet too, so an answer for a sheet no longer in hand has
// nowhere to land. What the viewport says is a function of this value alone.

export type SheetLoad =
  | { kind: 'idle'; key: null }
  | { kind: 'loading'; key: string }
  /** The local file was missing: the service's copy is being fetched. */
  | { kind: 'fromService'; key: string }
  /** No bytes of the sheet could be had. */
  | { kind: 'missing'; key: string }
  | { kind: 'openError'; key: string; message: string }
  /** An oversized scan, or a render that failed or ran out of time. */
  | { kind: 'cannotPreview'; key: string }
  /** Drawn and placed: the page is visible. */
  | { kind: 'shown'; key: string };

export type SheetLoadEvent =
  | { type: 'clear' }
  | { type: 'start'; key: string }
  | { type: 'fetchService'; key: string }
  | { type: 'fetchedService'; key: string }
  | { type: 'noBytes'; key: string }
  | { type: 'openFailed'; key: string; message: string }
  | { type: 'cannotPreview'; key: string }
  | { type: 'placed'; key: string };

export const IDLE: SheetLoad = { kind: 'idle', key: null };

export function sheetLoad(state: SheetLoad, event: SheetLoadEvent): SheetLoad {
  if (event.type === 'clear') return IDLE;
  if (event.type === 'start') return { kind: 'loading', key: event.key };
  // An answer for another sheet than the one in hand changes nothing.
  if (state.key !== event.key) return state;
  const pending = state.kind === 'loading' || state.kind === 'fromService';
  switch (event.type) {
    case 'fetchService':
      return state.kind === 'loading' ? { kind: 'fromService', key: event.key } : state;
    case 'fetchedService':
      return state.kind === 'fromService' ? { kind: 'loading', key: event.key } : state;
    case 'noBytes':
      return pending ? { kind: 'missing', key: event.key } : state;
    case 'openFailed':
      return pending ? { kind: 'openError', key: event.key, message: event.message } : state;
    case 'cannotPreview':
      // Also after the sheet showed: a render at a new zoom may fail.
      return pending || state.kind === 'shown' ? { kind: 'cannotPreview', key: event.key } : state;
    case 'placed':
      // A sheet once marked cannot-preview stays behind its message until it is opened again.
      return pending ? { kind: 'shown', key: event.key } : state;
  }
}

export type SheetMessage = { icon: string | null; text: string } | null;

/** What the viewport says over (or instead of) the page; null while the page speaks for itself. */
export function sheetMessage(state: SheetLoad): SheetMessage {
  switch (state.kind) {
    case 'shown':
      return null;
    // A document whose sheet is not in hand yet is on its way.
    case 'idle':
    case 'loading':
      return { icon: null, text: 'Loading…' };
    case 'fromService':
      return { icon: null, text: 'Loading from the cloud…' };
    case 'missing':
      return {
        icon: '⚠️',
        text: 'This file’s original is no longer available — it may have been moved, renamed, or deleted.',
      };
    case 'openError':
      return { icon: '⚠️', text: `Couldn’t open this PDF: ${state.message}` };
    case 'cannotPreview':
      return {
        icon: '🖼️',
        text: 'This sheet can’t be previewed — its embedded scan is too high-resolution to render here. It will still be renamed and saved normally.',
      };
  }
}
