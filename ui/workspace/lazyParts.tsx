import { useEffect, useState, type ComponentType, type ReactNode } from 'react';
import {
  drawOutOfSight,
  ToolbarControlsWithFiles,
  warmCaptureProps,
  warmPreviewProps,
  warmTableProps,
  warmViewedPreviewProps,
} from './warmUp';
import { FlowToast, WARM_UP_TOAST, warmToasterAhead } from './WorkspaceToaster';

// The parts of the workspace its first screen does not show, each in a module of its own: the
// empty state paints without fetching or running them. A part is fetched when it is first
// shown, or while the page is idle once the first screen has painted, whichever comes first.
// State that shows a part (a dialog's `open`, say) is kept by the workspace, so a key or click
// that shows one while its module loads shows it as soon as the module is in.

type Part = { preload: () => Promise<unknown>; warm?: () => Array<() => void> };
const parts: Part[] = [];

// `hidden`: props with which the part draws nothing (a closed dialog); it is not fetched for
// them, and stays unmounted until it is fetched or shown. `warm`: what to draw once out of
// sight, with the part, after its module is fetched while idle (see warmUp.tsx); each drawing
// in a task of its own.
export function deferred<P extends object>(
  load: () => Promise<ComponentType<P>>,
  hidden?: ((props: P) => boolean) | null,
  warm?: (Component: ComponentType<P>) => ReactNode[],
): ComponentType<P> & Part {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const preload = () => {
    // A fetch that failed is tried again by the next showing or preload.
    pending ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        pending = null;
        throw error;
      },
    );
    return pending;
  };
  // Drawn ahead only before it is first shown: by then its first drawing has done the same.
  let shownOnce = false;
  // Mounted once its module is in and then kept, so a part shown before that keeps its state.
  function DeferredPart(props: P) {
    const [Component, setComponent] = useState<ComponentType<P> | null>(() => loaded);
    const shown = !hidden?.(props);
    if (shown) shownOnce = true;
    useEffect(() => {
      if (Component || !shown) return;
      let live = true;
      preload().then(
        (component) => live && setComponent(() => component),
        (error: unknown) => console.error('[workspace] a part failed to load:', error),
      );
      return () => {
        live = false;
      };
    }, [Component, shown]);
    // Fetched ahead by now: shown in this very render, with no frame of nothing.
    const Shown = Component ?? (shown ? loaded : null);
    return Shown ? <Shown {...props} /> : null;
  }
  const warmUp =
    warm &&
    (() => (shownOnce || !loaded ? [] : warm(loaded).map((node) => () => void (shownOnce || drawOutOfSight(node)))));
  const part = Object.assign(DeferredPart, { preload, warm: warmUp });
  parts.push(part);
  return part;
}

type Open = { open: boolean };
const closed = (props: Open) => !props.open;

// In the order they are fetched while idle: what the first drop shows, then the dialogs.
// The first drop shows the table, the empty preview and the toolbar's controls for files; the
// first file viewed, the viewer's toolbar and the capture panel; the end of a first export or
// rename, its toast: drawn ahead, none works out a style rule or runs code for the first time.
// The toast's toaster and its first layout are paid last, in the page (see WorkspaceToaster).
export const FileTable = deferred(
  () => import('./FileTable').then((m) => m.FileTable),
  null,
  (Table) => [
    <ToolbarControlsWithFiles key="toolbar" />,
    <Table key="table" {...warmTableProps()} />,
    <FlowToast key="toast" {...WARM_UP_TOAST} />,
  ],
);
export const PreviewPane = deferred(
  () => import('../preview/PreviewPane').then((m) => m.PreviewPane),
  null,
  (Pane) => [<Pane key="pane" {...warmPreviewProps()} />, <Pane key="viewed" {...warmViewedPreviewProps()} />],
);
export const CapturePlace = deferred(
  () => import('./CapturePlace').then((m) => m.CapturePlace),
  null,
  (Place) => warmCaptureProps().map((props) => <Place key={props.file.id} {...props} />),
);
export const DataRulesPanel = deferred(() => import('../dialogs/DataRulesPanel').then((m) => m.DataRulesPanel));
export const SettingsDialog = deferred(() => import('../dialogs/SettingsDialog').then((m) => m.SettingsDialog), closed);
export const ShortcutsDialog = deferred(() => import('../dialogs/ShortcutsDialog').then((m) => m.ShortcutsDialog), closed);
export const AccountDialog = deferred(() => import('../dialogs/AccountDialog').then((m) => m.AccountDialog), closed);
export const WhatsNewDialog = deferred(() => import('../dialogs/WhatsNewDialog').then((m) => m.WhatsNewDialog), closed);
export const FileInfoDialog = deferred(() => import('../dialogs/FileInfoDialog').then((m) => m.FileInfoDialog), closed);
export const ReportDialog = deferred(() => import('../dialogs/ReportDialog').then((m) => m.ReportDialog), closed);

const SETTLE_MS = 200;
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
// WebKit has no requestIdleCallback; a task after a frame leaves the frame its own time.
const idle = () =>
  new Promise<void>((resolve) =>
    typeof requestIdleCallback === 'function' ? requestIdleCallback(() => resolve()) : setTimeout(resolve, 0),
  );

// Fetches the parts one at a time after the first screen has painted, each in a task of its own
// so no one stall holds the page.
export async function preloadPartsAfterFirstPaint(): Promise<void> {
  await nextFrame();
  await nextFrame();
  for (const part of parts) {
    await idle();
    const fetched = await part.preload().then(
      () => true,
      () => false,
    );
    for (const draw of (fetched && part.warm?.()) || []) {
      await idle();
      try {
        draw();
      } catch (error) {
        // Nothing is lost: the part then works out its styles when first shown.
        console.error('[workspace] drawing a part ahead failed:', error);
      }
    }
  }
  // Once the frames that work out the parts' styles are done, and just after a frame: the
  // toaster's task and the frame that works out its styles then each have the page to
  // themselves (in this engine any added rule has every element's style worked out again).
  await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
  await nextFrame();
  await idle();
  await warmToasterAhead();
}
