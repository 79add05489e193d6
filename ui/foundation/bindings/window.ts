// Control of the host's windows and the file drops they report.
import { invoke, listen, type Unlisten } from '../bridge';

export type ResizeDirection =
  | 'East'
  | 'North'
  | 'NorthEast'
  | 'NorthWest'
  | 'South'
  | 'SouthEast'
  | 'SouthWest'
  | 'West';

export interface Position {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: Position }
  | { type: 'over'; position: Position }
  | { type: 'drop'; paths: string[]; position: Position }
  | { type: 'leave' };

export class AppWindow {
  constructor(readonly label: string) {}

  private call<T = null>(operation: string, extra: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${operation}`, { label: this.label, ...extra });
  }

  minimize() {
    return this.call('minimize').then(() => undefined);
  }
  maximize() {
    return this.call('maximize').then(() => undefined);
  }
  unmaximize() {
    return this.call('unmaximize').then(() => undefined);
  }
  toggleMaximize() {
    return this.call('toggle_maximize').then(() => undefined);
  }
  close() {
    return this.call('close').then(() => undefined);
  }
  isMaximized() {
    return this.call<boolean>('is_maximized');
  }
  startDragging() {
    return this.call('start_dragging').then(() => undefined);
  }
  startResizeDragging(direction: ResizeDirection) {
    return this.call('start_resize_dragging', { value: direction }).then(() => undefined);
  }

  /** Reports files dragged over and dropped on the window; resolves with one unsubscribe. */
  async onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<Unlisten> {
    type Payload = { paths?: string[]; position?: Position } | null;
    const subscriptions: Array<[string, (p: Payload) => DragDropEvent]> = [
      ['weft://drag-enter', (p) => ({ type: 'enter', paths: p?.paths ?? [], position: pos(p) })],
      ['weft://drag-over', (p) => ({ type: 'over', position: pos(p) })],
      ['weft://drag-drop', (p) => ({ type: 'drop', paths: p?.paths ?? [], position: pos(p) })],
      ['weft://drag-leave', () => ({ type: 'leave' })],
    ];
    const stops: Unlisten[] = [];
    try {
      for (const [name, make] of subscriptions) {
        stops.push(await listen<Payload>(name, ({ payload }) => handler(make(payload))));
      }
    } catch (err) {
      stops.forEach((stop) => stop());
      throw err;
    }
    return () => stops.forEach((stop) => stop());
  }
}

function pos(payload: { position?: Position } | null): Position {
  return payload?.position ?? { x: 0, y: 0 };
}

/** The one window this program has. */
export function getCurrentWindow(): AppWindow {
  return new AppWindow('main');
}
