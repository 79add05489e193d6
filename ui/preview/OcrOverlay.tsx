// The OCR text lines over the drawn page, as outlined shapes the user clicks to capture.
// Shapes are recomputed only when the page, the zoom or the rotation changes. A hover is
// the browser's own hover state plus the tooltip beside the shapes, so it redraws neither
// the list nor any shape but the one under the pointer.
import { makeStyles, mergeClasses, tokens } from '@fluentui/react-components';
import { memo, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { OcrLine, OcrPage } from '../service/wireRecords';
import { LineTooltip } from './LineTooltip';
import { polygonPoints } from './ocrPolygon';

const useStyles = makeStyles({
  layer: {
    position: 'absolute',
    left: 0,
    top: 0,
    overflow: 'visible',
    pointerEvents: 'none',
  },
  shape: {
    pointerEvents: 'all',
    cursor: 'pointer',
    fill: tokens.colorBrandBackground,
    stroke: tokens.colorBrandStroke1,
    fillOpacity: 0,
    strokeWidth: 1.5,
    strokeOpacity: 0.4,
    transitionProperty: 'fill-opacity, stroke-width, stroke-opacity',
    transitionDuration: '0.12s',
    transitionTimingFunction: 'ease',
    '&:hover': { fillOpacity: 0.1, strokeWidth: 2, strokeOpacity: 0.9 },
  },
  // Listed after the hover rule's class so a marked line keeps its look under the pointer.
  marked: {
    fillOpacity: 0.18,
    strokeWidth: 2.5,
    strokeOpacity: 1,
    '&:hover': { fillOpacity: 0.18, strokeWidth: 2.5, strokeOpacity: 1 },
  },
});

export interface OcrOverlayProps {
  page: OcrPage | null;
  canvasWidth: number;
  canvasHeight: number;
  rotation?: number;
  onLineClick: (line: OcrLine, index: number) => void;
  boundsRef: RefObject<HTMLElement | null>;
}

interface Hovered {
  idx: number;
  el: SVGPolygonElement;
}

type ShowHovered = (next: (current: Hovered | null) => Hovered | null) => void;

const indexOf = (target: EventTarget | null): number | null => {
  if (!(target instanceof SVGPolygonElement)) return null;
  const index = Number(target.dataset.lineIndex);
  return Number.isInteger(index) ? index : null;
};

interface ShapeListProps {
  shapes: ReadonlyArray<{ index: number; points: string }>;
  marked: ReadonlySet<number>;
  plain: string;
  markedClass: string;
}

const ShapeList = memo(function ShapeList({ shapes, marked, plain, markedClass }: ShapeListProps) {
  return (
    <>
      {shapes.map(({ index, points }) => {
        const on = marked.has(index);
        return (
          <polygon
            key={index}
            points={points}
            className={on ? markedClass : plain}
            data-no-pan=""
            data-line-index={index}
            data-marked={on ? '' : undefined}
          />
        );
      })}
    </>
  );
});

function HoverTooltip({ page, show, boundsRef }: { page: OcrPage; show: RefObject<ShowHovered | null>; boundsRef: RefObject<HTMLElement | null> }) {
  const [hovered, setHovered] = useState<Hovered | null>(null);
  useEffect(() => {
    show.current = setHovered;
    return () => {
      show.current = null;
    };
  }, [show]);
  const line = hovered ? page.lines[hovered.idx] : undefined;
  if (!hovered || !line || !hovered.el.isConnected) return null;
  return <LineTooltip text={line.content} anchor={hovered.el} boundsEl={boundsRef.current} />;
}

export function OcrOverlay({ page, canvasWidth, canvasHeight, rotation = 0, onLineClick, boundsRef }: OcrOverlayProps) {
  const styles = useStyles();
  const plain = styles.shape;
  const markedClass = useMemo(() => mergeClasses(styles.shape, styles.marked), [styles]);
  const [marked, setMarked] = useState<ReadonlySet<number>>(() => new Set());
  const show = useRef<ShowHovered | null>(null);

  const shapes = useMemo(() => {
    const out: Array<{ index: number; points: string }> = [];
    if (!page) return out;
    page.lines.forEach((line, index) => {
      const points = polygonPoints(line.polygon, page, rotation, canvasWidth, canvasHeight);
      if (points !== null) out.push({ index, points });
    });
    return out;
  }, [page, rotation, canvasWidth, canvasHeight]);

  if (!page || page.lines.length === 0) return null;
  return (
    <>
      <svg
        className={styles.layer}
        width={canvasWidth}
        height={canvasHeight}
        viewBox={`0 0 ${canvasWidth} ${canvasHeight}`}
        data-ocr-overlay=""
        onPointerOver={(event) => {
          const idx = indexOf(event.target);
          if (idx !== null) {
            const el = event.target as SVGPolygonElement;
            show.current?.(() => ({ idx, el }));
          }
        }}
        onPointerOut={(event) => {
          const idx = indexOf(event.target);
          if (idx !== null) show.current?.((h) => (h && h.idx === idx ? null : h));
        }}
        onClick={(event) => {
          const idx = indexOf(event.target);
          const line = idx === null ? undefined : page.lines[idx];
          if (idx === null || !line) return;
          // The viewport never sees a click on a line.
          event.stopPropagation();
          setMarked((m) => {
            const next = new Set(m);
            if (next.has(idx)) next.delete(idx);
            else next.add(idx);
            return next;
          });
          onLineClick(line, idx);
        }}
      >
        <ShapeList shapes={shapes} marked={marked} plain={plain} markedClass={markedClass} />
      </svg>
      <HoverTooltip page={page} show={show} boundsRef={boundsRef} />
    </>
  );
}
