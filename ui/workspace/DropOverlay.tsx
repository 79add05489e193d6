import { makeStyles, tokens } from '@fluentui/react-components';

const useStyles = makeStyles({
  overlay: {
    position: 'absolute',
    inset: '8px',
    zIndex: 10,
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    justifyContent: 'center',
    gap: '8px',
    backgroundColor: tokens.colorBrandBackground2,
    border: `2px dashed ${tokens.colorBrandStroke1}`,
    borderRadius: tokens.borderRadiusXLarge,
    backdropFilter: 'blur(2px)',
    pointerEvents: 'none',
  },
  icon: { fontSize: '44px', lineHeight: 1 },
  text: { fontWeight: tokens.fontWeightSemibold },
});

/** Covers its positioned parent while files are dragged over the window. */
export function DropOverlay({ shown }: { shown: boolean }) {
  const styles = useStyles();
  if (!shown) return null;
  return (
    <div className={styles.overlay} data-drop-overlay="">
      <div className={styles.icon} aria-hidden>
        📄
      </div>
      <div className={styles.text}>Drop PDF files here</div>
    </div>
  );
}
