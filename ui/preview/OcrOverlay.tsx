// The OCR text lines over the drawn page, as outlined shapes the user clicks to capture.
// Shapes are recomputed only when the page, the zoom or the rotation changes; a hover
// changes the look of one shape.
import { makeStyles, mergeClasses, tokens } from '@fluentui/react-components';
import { memo, useMemo, useRef, useState, type RefObject } from 'react';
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
  },
  hovered: { fillOpacity: 0.1, strokeWidth: 2, strokeOpacity: 0.9 },
  marked: { fillOpacity: 0.18, strokeWidth: 2.5, strokeOpacity: 1 },
});

export interface OcrOverlayProps {
  page: OcrPage | null;
  canvasWidth: number;
  canvasHeight: number;
  rotation?: number;
  onLineClick: (line: OcrLine, index: number) => void;
  boundsRef: RefObject<HTMLElement | null>;
}

interface ShapeProps {
  index: number;
  points: string;
  hovered: boolean;
  marked: boolean;
  events: ShapeEvents;
}

interface ShapeEvents {
  enter(index: number, el: SVGPolygonElement): void;
  leave(index: number): void;
  click(index: number): void;
}

const Shape = memo(function Shape({ index, points, hovered, marked, events }: ShapeProps) {
  const styles = useStyles();
  return (
    <polygon
      points={points}
      className={mergeClasses(styles.shape, hovered && !marked && styles.hovered, marked && styles.marked)}
      data-no-pan=""
      data-line-index={index}
      data-marked={marked ? '' : undefined}
      onPointerEnter={(event) => events.enter(index, event.currentTarget)}
      onPointerLeave={() => events.leave(index)}
      onClick={(event) => {
        event.stopPropagation();
        events.click(index);
      }}
    />
  );
});

export function OcrOverlay({ page, canvasWidth, canvasHeight, rotation = 0, onLineClick, boundsRef }: OcrOverlayProps) {
  const styles = useStyles();
  const [hovered, setHovered] = useState<{ idx: number; el: SVGPolygonElement } | null>(null);
  const [marked, setMarked] = useState<ReadonlySet<number>>(() => new Set());

  const shapes = useMemo(() => {
    const out: Array<{ index: number; points: string }> = [];
    if (!page) return out;
    page.lines.forEach((line, index) => {
      const points = polygonPoints(line.polygon, page, rotation, canvasWidth, canvasHeight);
      if (points !== null) out.push({ index, points });
    });
    return out;
  }, [page, rotation, canvasWidth, canvasHeight]);

  // The shapes keep one set of handlers; these read the latest page and callback.
  const latest = useRef({ page, onLineClick });
  latest.current = { page, onLineClick };
  const events = useMemo<ShapeEvents>(
    () => ({
      enter: (idx, el) => setHovered({ idx, el }),
      leave: (idx) => setHovered((h) => (h && h.idx === idx ? null : h)),
      click: (idx) => {
        const line = latest.current.page?.lines[idx];
        if (!line) return;
        setMarked((m) => {
          const next = new Set(m);
          if (next.has(idx)) next.delete(idx);
          else next.add(idx);
          return next;
        });
        latest.current.onLineClick(line, idx);
      },
    }),
    [],
  );
  if (!page || page.lines.length === 0) return null;
  const hoveredLine = hovered ? page.lines[hovered.idx] : undefined;
  return (
    <>
      <svg
        className={styles.layer}
        width={canvasWidth}
        height={canvasHeight}
        viewBox={`0 0 ${canvasWidth} ${canvasHeight}`}
        data-ocr-overlay=""
      >
        {shapes.map(({ index, points }) => (
          <Shape
            key={index}
            index={index}
            points={points}
            hovered={hovered?.idx === index}
            marked={marked.has(index)}
            events={events}
          />
        ))}
      </svg>
      {hovered && hoveredLine && hovered.el.isConnected ? (
        <LineTooltip text={hoveredLine.content} anchor={hovered.el} boundsEl={boundsRef.current} />
      ) : null}
    </>
  );
}
