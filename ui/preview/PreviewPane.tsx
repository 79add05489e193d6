// One page of the viewed file's PDF, drawn on a canvas, with the viewer toolbar above it.
import { mergeClasses, Spinner } from '@fluentui/react-components';
import { forwardRef, memo, useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { normalizeRotation, type Rotation } from '../output/rotation';
import { useFileStore } from '../pipeline';
import { downloadPdf } from './downloadPdf';
import { OcrFailureNotice } from './OcrFailureNotice';
import { OcrOverlay } from './OcrOverlay';
import { ocrPageFor } from './ocrPage';
import { useOcrText } from './ocrText';
import { isOversizedScan } from './oversizedScan';
import { isRenderCancellation, type RenderTask } from './pdfRenderer';
import { openSheet, type RestingSheet } from './restingSheet';
import type { OcrLine } from '../service/wireRecords';
import type { PreviewDocument, PreviewPaneHandle, PreviewPaneProps } from './previewTypes';
import { usePreviewPaneStyles } from './previewPaneStyles';
import { readLocalSheet, readServiceOriginal } from './sheetBytes';
import { IDLE, sheetLoad, sheetMessage, type SheetLoad, type SheetLoadEvent } from './sheetLoad';
import { useViewControl } from './useViewControl';
import { clampPage, clampZoom, combinedRotation, renderScale, sliderToZoom, zoomToSlider, type Size } from './viewMath';
import { ViewMemory } from './viewMemory';
import { ViewerToolbar } from './ViewerToolbar';

export const SWITCH_SETTLE_MS = 150;
export const SWITCH_FREEZE_MS = 1500;
export const RENDER_TIMEOUT_MS = 60_000;
export const RETRY_BUDGET = 2;

/** Which sheet a document is: a new key means another sheet. */
export function documentKey(document: PreviewDocument | null): string | null {
  return document?.fileId || document?.documentId || document?.localPath || null;
}

interface RenderKey {
  pdf: RestingSheet;
  pageNum: number;
  scale: number;
  rotation: number;
}

const sameRenderKey = (a: RenderKey | null, b: RenderKey) =>
  !!a && a.pdf === b.pdf && a.pageNum === b.pageNum && a.scale === b.scale && a.rotation === b.rotation;

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

type RenderOutcome = { kind: 'done' } | { kind: 'cancelled' } | { kind: 'timeout' } | { kind: 'failed'; error: unknown };

/**
 * Waits for a render task or the time-out. A time-out while the window is hidden does not
 * count: a hidden web view may hold back drawing, so the task itself is awaited instead.
 */
function awaitRender(task: RenderTask): Promise<RenderOutcome> {
  return new Promise((resolve) => {
    let timer: ReturnType<typeof setTimeout> | undefined = setTimeout(() => {
      timer = undefined;
      if (!document.hidden) resolve({ kind: 'timeout' });
    }, RENDER_TIMEOUT_MS);
    task.promise.then(
      () => resolve({ kind: 'done' }),
      (error: unknown) => resolve(isRenderCancellation(error) ? { kind: 'cancelled' } : { kind: 'failed', error }),
    );
    task.promise.finally(() => clearTimeout(timer)).catch(() => {});
  });
}

function Message({ icon, children }: { icon?: string; children: ReactNode }) {
  const styles = usePreviewPaneStyles();
  return (
    <div className={styles.message}>
      {icon ? (
        <span className={styles.messageIcon} aria-hidden="true">
          {icon}
        </span>
      ) : (
        <Spinner size="medium" />
      )}
      <span data-message-text="">{children}</span>
    </div>
  );
}

interface LoadToken {
  abandoned: boolean;
  cancel?: () => void;
}

const PreviewPaneView = forwardRef<PreviewPaneHandle, PreviewPaneProps>(function PreviewPane(props, ref) {
  const { document: doc, captureActive, onLineClick, onError, onRotationChange, onContextMenu } = props;
  const styles = usePreviewPaneStyles();
  const pinLowerRight = useFileStore((s) => s.pinLowerRight);
  const setPinLowerRight = useFileStore((s) => s.setPinLowerRight);

  const docKey = documentKey(doc);
  const documentRef = useRef(doc);
  documentRef.current = doc;
  const [loadedKey, setLoadedKey] = useState(docKey);
  const loadedKeyRef = useRef(loadedKey);
  loadedKeyRef.current = loadedKey;
  /** A turn asked for a file whose sheet is not loaded yet: the sheet opens with it. */
  const pendingTurn = useRef<{ key: string; rotation: Rotation } | null>(null);

  const [pdf, setPdf] = useState<RestingSheet | null>(null);
  const [pageCount, setPageCount] = useState(1);
  const [pageNum, setPageNum] = useState(1);
  const [pageSize, setPageSizeState] = useState<Size | null>(null);
  const [scale, setScaleState] = useState(1);
  const [userRotation, setUserRotationState] = useState<Rotation>(0);
  const [load, setLoadState] = useState<SheetLoad>(IDLE);
  const [front, setFront] = useState<0 | 1>(0);
  const [retryTick, setRetryTick] = useState(0);
  const [redrawTick, setRedrawTick] = useState(0);
  // The OCR text follows the document's id and status at once, without the settle time.
  const ocr = useOcrText(doc?.documentId, doc?.status);
  const ocrPage = useMemo(() => ocrPageFor(ocr.result, pageNum), [ocr.result, pageNum]);
  const clickLine = useCallback(
    (line: OcrLine) => {
      const current = documentRef.current;
      if (current) onLineClick(line, current.fileId);
    },
    [onLineClick],
  );

  // What asynchronous work and event handlers read: always the latest values.
  const pdfRef = useRef<RestingSheet | null>(null);
  const pageSizeRef = useRef<Size | null>(null);
  const scaleRef = useRef(1);
  const loadRef = useRef<SheetLoad>(IDLE);
  /** The page has been drawn and placed since the last load (the view memory records only then). */
  const shownRef = useRef(false);
  /** The sheet the open PDF is of. */
  const pdfKeyRef = useRef<string | null>(null);
  const userRotationRef = useRef<Rotation>(0);
  const pageCountRef = useRef(1);
  const frontRef = useRef<0 | 1>(0);
  const mounted = useRef(true);

  const viewportRef = useRef<HTMLDivElement | null>(null);
  const wrapperRef = useRef<HTMLDivElement | null>(null);
  const marqueeBoxRef = useRef<HTMLDivElement | null>(null);
  const canvases = useRef<Array<HTMLCanvasElement | null>>([null, null]);

  const renderRun = useRef(0);
  const renderKey = useRef<RenderKey | null>(null);
  const retriesUsed = useRef(0);
  const renderTask = useRef<RenderTask | null>(null);
  const placementPending = useRef(false);

  const setScale = useCallback((value: number) => {
    scaleRef.current = value;
    setScaleState(value);
  }, []);
  const setLoad = (event: SheetLoadEvent) => {
    const next = sheetLoad(loadRef.current, event);
    loadRef.current = next;
    shownRef.current = next.kind === 'shown' || next.kind === 'cannotPreview';
    setLoadState(next);
  };
  const setPageSize = (value: Size | null) => {
    pageSizeRef.current = value;
    setPageSizeState(value);
  };
  const setUserRotation = (value: Rotation) => {
    userRotationRef.current = value;
    setUserRotationState(value);
  };

  const view = useViewControl(
    { viewport: viewportRef, wrapper: wrapperRef, marqueeBox: marqueeBoxRef, pageSize: pageSizeRef, scale: scaleRef, shown: shownRef },
    setScale,
    doc !== null,
    loadedKey,
  );

  // The sheet loads only once the user has stayed on it, so stepping through the list is cheap.
  useEffect(() => {
    const timer = setTimeout(() => setLoadedKey(docKey), SWITCH_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [docKey]);

  useEffect(() => {
    const token: LoadToken = { abandoned: false };
    void loadSheet(token);
    return () => {
      token.abandoned = true;
      token.cancel?.();
    };
    // Only a new loaded key starts a load; the document is read as it stands then.
  }, [loadedKey]);

  async function loadSheet(token: LoadToken) {
    const current = documentRef.current;
    if (!loadedKey || !current) {
      pdfRef.current = null;
      pdfKeyRef.current = null;
      setPdf(null);
      setLoad({ type: 'clear' });
      return;
    }
    if (pageSizeRef.current) view.recordIntoMemory();
    if (useFileStore.getState().pinLowerRight) ViewMemory.pinLowerRight();
    view.freeze(SWITCH_FREEZE_MS);

    // The old sheet's PDF goes now: nothing of it is visible any more, and drawing it again
    // would set the page size from the wrong file.
    pdfRef.current = null;
    setPdf(null);
    pdfKeyRef.current = null;
    const key = loadedKey;
    setLoad({ type: 'start', key });
    setPageSize(null);
    setPageNum(1);
    pageCountRef.current = 1;
    setPageCount(1);
    // A turn made before the sheet came may not be stored yet.
    const turn = pendingTurn.current;
    pendingTurn.current = null;
    setUserRotation(turn?.key === loadedKey ? turn.rotation : normalizeRotation(current.rotation));

    if (!current.localPath) {
      setLoad({ type: 'noBytes', key });
      return;
    }
    try {
      let bytes = await readLocalSheet(current.localPath);
      if (token.abandoned) return;
      if (!bytes && current.documentId) {
        setLoad({ type: 'fetchService', key });
        bytes = await readServiceOriginal(current.documentId);
        if (token.abandoned) return;
        setLoad({ type: 'fetchedService', key });
      }
      if (!bytes) {
        setLoad({ type: 'noBytes', key });
        return;
      }
      if (isOversizedScan(bytes)) {
        setLoad({ type: 'cannotPreview', key });
        return;
      }
      const opening = openSheet(bytes);
      token.cancel = opening.cancel;
      const opened = await opening.promise;
      token.cancel = undefined;
      if (token.abandoned) {
        opened.destroy();
        return;
      }
      setScale(clampZoom(ViewMemory.get().scale));
      placementPending.current = true;
      pageCountRef.current = opened.numPages;
      setPageCount(opened.numPages);
      pdfRef.current = opened;
      pdfKeyRef.current = key;
      setPdf(opened);
    } catch (err) {
      if (!token.abandoned) setLoad({ type: 'openFailed', key, message: errorText(err) });
    }
  }

  // Releasing a PDF stops its drawing first.
  useEffect(() => {
    if (!pdf) return;
    return () => {
      renderTask.current?.cancel();
      renderTask.current = null;
      pdf.destroy();
    };
  }, [pdf]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!pdf) {
      renderRun.current += 1;
      return;
    }
    void runRender(pdf, pageNum, scale, userRotation);
  }, [pdf, pageNum, scale, userRotation, retryTick, redrawTick]);

  // The same sheet back within the settle time: its canvases came back empty, so draw and
  // place it again.
  const hasDocument = doc !== null;
  useEffect(() => {
    if (!hasDocument || !pdfRef.current || docKey !== loadedKeyRef.current) return;
    placementPending.current = true;
    setRedrawTick((tick) => tick + 1);
    // Only the document's coming back matters, not which key it has then.
  }, [hasDocument]);

  async function runRender(target: RestingSheet, page: number, zoom: number, rotation: number) {
    renderRun.current += 1;
    const run = renderRun.current;
    const key = { pdf: target, pageNum: page, scale: zoom, rotation };
    if (!sameRenderKey(renderKey.current, key)) {
      renderKey.current = key;
      retriesUsed.current = 0;
    }
    const isLatest = () => mounted.current && run === renderRun.current && pdfRef.current === target;
    const sheet = pdfKeyRef.current ?? '';

    const strand = (reason: string) => {
      if (!isLatest()) return;
      if (retriesUsed.current >= RETRY_BUDGET) {
        console.error('[folvane] render run stranded; retry budget exhausted:', reason);
        // Never left on "Loading…" for ever, nor the old page's drawing under a new number.
        setLoad({ type: 'cannotPreview', key: sheet });
        return;
      }
      retriesUsed.current += 1;
      console.warn('[folvane] render run stranded; retrying:', reason);
      requestAnimationFrame(() => {
        if (isLatest()) setRetryTick((tick) => tick + 1);
      });
    };

    renderTask.current?.cancel();
    renderTask.current = null;
    try {
      const pdfPage = await target.getPage(page);
      if (!isLatest()) return;
      const turned = combinedRotation(pdfPage.rotate, rotation);
      const atOne = pdfPage.getViewport({ scale: 1, rotation: turned });
      const bitmapScale = renderScale({ w: atOne.width, h: atOne.height }, zoom, window.devicePixelRatio);
      const viewport = pdfPage.getViewport({ scale: bitmapScale, rotation: turned });
      const backIndex = frontRef.current === 0 ? 1 : 0;
      const back = canvases.current[backIndex];
      if (!back) {
        strand('back canvas not mounted');
        return;
      }
      back.width = Math.round(viewport.width);
      back.height = Math.round(viewport.height);
      const context = back.getContext('2d');
      if (!context) throw new Error('no 2D context for the page canvas');
      const task = pdfPage.render({ canvas: back, canvasContext: context, viewport });
      renderTask.current = task;
      const outcome = await awaitRender(task);
      if (renderTask.current === task) renderTask.current = null;
      if (!isLatest()) return;
      if (outcome.kind === 'cancelled') {
        strand('render cancelled while still the latest run');
        return;
      }
      if (outcome.kind === 'timeout' || outcome.kind === 'failed') {
        if (outcome.kind === 'timeout') task.cancel();
        else console.error('[folvane] render', outcome.error);
        setLoad({ type: 'cannotPreview', key: sheet });
        return;
      }
      retriesUsed.current = 0;
      // The new drawing replaces the old in one step, at the size it was drawn for.
      flushSync(() => {
        setPageSize({ w: atOne.width, h: atOne.height });
        frontRef.current = backIndex;
        setFront(backIndex);
      });
      // The drawing now hidden is never shown again (the next render sizes its canvas anew):
      // its bitmap goes, up to 64 MB for a large sheet at full zoom.
      const hidden = canvases.current[backIndex === 0 ? 1 : 0];
      if (hidden) {
        hidden.width = 0;
        hidden.height = 0;
      }
      target.rest();
      if (placementPending.current) {
        placementPending.current = false;
        requestAnimationFrame(() => {
          if (!mounted.current || pdfRef.current !== target) return;
          view.placeFromMemory();
          setLoad({ type: 'placed', key: sheet });
          if (useFileStore.getState().pinLowerRight) {
            requestAnimationFrame(() => {
              view.scrollToLowerRight();
              requestAnimationFrame(() => view.scrollToLowerRight());
            });
          }
        });
      }
    } catch (err) {
      if (!isRenderCancellation(err)) console.error('[folvane] render', err);
      const reason = err instanceof Error ? `${err.name}: ${err.message}` : String(err);
      strand(reason);
    }
  }

  // A turn starts from the rotation of the file it is stored for: while the page in view is
  // still the previous file's, that is the rotation stored for the file now in view.
  const rotate = useCallback(
    (turn: 90 | 270) => {
      view.settle();
      const current = documentRef.current;
      const key = documentKey(current);
      if (!current || !key) return;
      if (key === loadedKeyRef.current) {
        const next = ((userRotationRef.current + turn) % 360) as Rotation;
        setUserRotation(next);
        onRotationChange(next, current.fileId);
        return;
      }
      const from = pendingTurn.current?.key === key ? pendingTurn.current.rotation : normalizeRotation(current.rotation);
      const next = ((from + turn) % 360) as Rotation;
      pendingTurn.current = { key, rotation: next };
      onRotationChange(next, current.fileId);
    },
    [view.settle, onRotationChange],
  );

  const changePage = useCallback((to: (page: number) => number) => {
    setPageNum((page) => clampPage(to(page), pageCountRef.current));
  }, []);

  useImperativeHandle(
    ref,
    () => ({
      zoomIn: view.zoomIn,
      zoomOut: view.zoomOut,
      fitPage: view.fitPage,
      fitWidth: view.fitWidth,
      actualSize: view.actualSize,
      toggleMarquee: view.toggleMarquee,
      rotateCW: () => rotate(90),
      rotateCCW: () => rotate(270),
      pageNext: () => changePage((page) => page + 1),
      pagePrev: () => changePage((page) => page - 1),
      panBy: view.panBy,
      viewportHasFocus: () => {
        const viewport = viewportRef.current;
        return !!viewport && viewport.contains(globalThis.document.activeElement);
      },
    }),
    [view.zoomIn, view.zoomOut, view.fitPage, view.fitWidth, view.actualSize, view.toggleMarquee, view.panBy, rotate, changePage],
  );

  const togglePin = useCallback(() => {
    const next = !useFileStore.getState().pinLowerRight;
    void setPinLowerRight(next);
    if (next) view.snapLowerRight();
  }, [setPinLowerRight, view.snapLowerRight]);

  const download = useCallback(() => {
    const current = documentRef.current;
    if (current) void downloadPdf(current, onError);
  }, [onError]);

  const handleContextMenu = useCallback(
    (event: React.MouseEvent) => {
      if (!onContextMenu) return;
      event.preventDefault();
      onContextMenu(event.clientX, event.clientY);
    },
    [onContextMenu],
  );

  if (!doc) {
    return (
      <div className={mergeClasses(styles.pane, styles.empty)} data-preview-pane="">
        <Message icon="📄">Select a file to preview it here</Message>
      </div>
    );
  }

  const visible = load.kind === 'shown';
  const drawnWidth = pageSize ? pageSize.w * scale : 1;
  const drawnHeight = pageSize ? pageSize.h * scale : 1;
  const shownZoom = view.sliderOverride !== null ? sliderToZoom(view.sliderOverride) : scale;
  const sliderValue = view.sliderOverride ?? zoomToSlider(scale);
  const said = sheetMessage(load);
  const message = said ? <Message icon={said.icon ?? undefined}>{said.text}</Message> : null;

  return (
    <div className={styles.pane} data-preview-pane="">
      <ViewerToolbar
        filename={doc.filename}
        pageNumber={pageNum}
        pageCount={pageCount}
        onPageChange={(page) => changePage(() => page)}
        onPrevPage={() => changePage((page) => page - 1)}
        onNextPage={() => changePage((page) => page + 1)}
        shownZoom={shownZoom}
        sliderValue={sliderValue}
        onSliderChange={(position) => view.sliderChange(position, sliderToZoom(position))}
        onSliderRelease={view.sliderRelease}
        onZoomIn={view.zoomIn}
        onZoomOut={view.zoomOut}
        onFitWidth={view.fitWidth}
        onFitPage={view.fitPage}
        marqueeMode={view.marqueeMode}
        onToggleMarquee={view.toggleMarquee}
        pinLowerRight={pinLowerRight}
        onTogglePin={togglePin}
        onRotate={() => rotate(90)}
        canDownload={doc.status === 'completed'}
        onDownload={download}
      />
      <div className={styles.body}>
        <div
          ref={viewportRef}
          className={mergeClasses(
            styles.viewport,
            view.marqueeMode && styles.marqueeCursor,
            view.grabbing && styles.grabbingCursor,
          )}
          role="region"
          aria-label="Document page"
          tabIndex={0}
          data-preview-viewport=""
          onContextMenu={onContextMenu ? handleContextMenu : undefined}
        >
          <div className={styles.frame}>
            <div
              ref={wrapperRef}
              className={mergeClasses(styles.wrapper, visible && styles.wrapperShown)}
              style={{ width: `${drawnWidth}px`, height: `${drawnHeight}px` }}
              data-page-wrapper=""
            >
              {[0, 1].map((index) => (
                <canvas
                  key={index}
                  ref={(element) => {
                    canvases.current[index] = element;
                  }}
                  className={mergeClasses(styles.canvas, front === index ? styles.frontCanvas : styles.backCanvas)}
                  data-front={front === index ? '' : undefined}
                />
              ))}
              {captureActive && visible && load.key === docKey && pageSize && drawnWidth > 0 && drawnHeight > 0 ? (
                <div className={styles.overlay}>
                  <OcrOverlay
                    page={ocrPage}
                    canvasWidth={drawnWidth}
                    canvasHeight={drawnHeight}
                    rotation={userRotation}
                    onLineClick={clickLine}
                    boundsRef={viewportRef}
                  />
                </div>
              ) : null}
            </div>
          </div>
          <div ref={marqueeBoxRef} className={styles.marqueeBox} data-marquee-box="" />
        </div>
        <div className={styles.focusRing} data-focus-ring="" />
        {message ? (
          <div className={styles.messageLayer} data-preview-message="">
            {message}
          </div>
        ) : null}
        {captureActive && ocr.failed ? <OcrFailureNotice /> : null}
      </div>
    </div>
  );
});

/** Redraws only when one of its properties changes, compared one by one. */
export const PreviewPane = memo(PreviewPaneView);
