// The text of the hovered OCR line, in window coordinates, kept inside the viewport.
import { makeStyles, tokens } from '@fluentui/react-components';
import { useLayoutEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { placeTooltip, tooltipBounds, tooltipMaxWidth } from './tooltipPlacement';

const useStyles = makeStyles({
  tip: {
    position: 'fixed',
    left: 0,
    top: 0,
    zIndex: 100,
    pointerEvents: 'none',
    visibility: 'hidden',
    maxWidth: '320px',
    width: 'max-content',
    overflowWrap: 'anywhere',
    wordBreak: 'break-word',
    backgroundColor: tokens.colorNeutralBackground1,
    color: tokens.colorNeutralForeground1,
    border: `1px solid ${tokens.colorNeutralStroke1}`,
    borderRadius: '4px',
    padding: '2px 6px',
    fontSize: '11px',
    lineHeight: '16px',
    boxShadow: tokens.shadow8,
    boxSizing: 'border-box',
  },
});

export interface LineTooltipProps {
  text: string;
  anchor: Element;
  boundsEl: HTMLElement | null;
}

export function LineTooltip({ text, anchor, boundsEl }: LineTooltipProps) {
  const styles = useStyles();
  const tipRef = useRef<HTMLDivElement | null>(null);

  useLayoutEffect(() => {
    const tip = tipRef.current;
    if (!tip) return;
    const place = () => {
      const bounds = tooltipBounds(boundsEl?.getBoundingClientRect() ?? null, window.innerWidth, window.innerHeight);
      tip.style.maxWidth = `${tooltipMaxWidth(bounds)}px`;
      const { width, height } = tip.getBoundingClientRect();
      const { left, top } = placeTooltip(anchor.getBoundingClientRect(), { width, height }, bounds);
      tip.style.left = `${left}px`;
      tip.style.top = `${top}px`;
      tip.style.visibility = 'visible';
    };
    place();
    if (!boundsEl) return;
    boundsEl.addEventListener('scroll', place, { passive: true });
    return () => boundsEl.removeEventListener('scroll', place);
  }, [text, anchor, boundsEl]);

  return createPortal(
    <div ref={tipRef} className={styles.tip} role="tooltip" data-line-tooltip="">
      {text}
    </div>,
    boundsEl ?? document.body,
  );
}
