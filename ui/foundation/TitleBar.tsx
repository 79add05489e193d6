import type { MouseEvent, ReactElement } from 'react';
import { makeStyles, mergeClasses, tokens } from '@fluentui/react-components';
import { Dismiss16Regular, Square16Regular, Subtract16Regular } from '@fluentui/react-icons';
import { errorText } from './bridge';
import { isInShell, isMacShell } from './environment';
import { loadBinding } from './loadBinding';
import type { AppWindow } from './bindings/window';

/** Marks the parts of the chrome that move the window when pressed and dragged. */
export const DRAG_REGION_ATTRIBUTE = 'data-weft-drag-region';

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: '' };

const useStyles = makeStyles({
  bar: {
    position: 'relative',
    display: 'flex',
    flexDirection: 'row',
    alignItems: 'center',
    flexShrink: 0,
    height: '34px',
    paddingLeft: '12px',
    paddingRight: '0',
    columnGap: '8px',
    boxSizing: 'border-box',
    backgroundColor: tokens.colorNeutralBackground3,
    borderBottom: `1px solid ${tokens.colorNeutralStroke2}`,
    userSelect: 'none',
    WebkitUserSelect: 'none',
  },
  barMac: { paddingLeft: '78px' },
  title: {
    display: 'flex',
    flexDirection: 'row',
    alignItems: 'center',
    columnGap: '6px',
    fontSize: '12px',
    fontWeight: tokens.fontWeightSemibold,
    color: tokens.colorNeutralForeground2,
    whiteSpace: 'nowrap',
  },
  titleMac: {
    position: 'absolute',
    left: '50%',
    top: '50%',
    transform: 'translate(-50%, -50%)',
    fontWeight: tokens.fontWeightRegular,
  },
  filler: { flexGrow: 1, alignSelf: 'stretch' },
  buttons: { display: 'flex', flexDirection: 'row', height: '34px' },
  button: {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    width: '46px',
    height: '34px',
    padding: '0',
    margin: '0',
    border: 'none',
    borderRadius: '0',
    backgroundColor: 'transparent',
    color: tokens.colorNeutralForeground3,
    // The page's font rather than the engine's control font, which would be looked up only
    // for these buttons, whose drawings have no text.
    fontFamily: 'inherit',
    fontSize: 'inherit',
    fontWeight: 'inherit',
    cursor: 'pointer',
    ':hover': {
      backgroundColor: tokens.colorNeutralBackground3Hover,
      color: tokens.colorNeutralForeground1,
    },
  },
  close: {
    ':hover': { backgroundColor: '#c42b1c', color: '#ffffff' },
  },
});

function withWindow(action: (win: AppWindow) => Promise<unknown>): void {
  if (!isInShell()) return;
  loadBinding('window')
    .then(({ getCurrentWindow }) => action(getCurrentWindow()))
    .catch((err) => console.error('Window control failed:', errorText(err)));
}

// Only a press on a marked element itself moves the window, so the buttons (and their
// glyphs) keep their clicks. A second press in quick succession toggles maximised instead.
function onDragRegionPress(event: MouseEvent): void {
  if (event.button !== 0) return;
  const target = event.target as Element;
  if (!target.hasAttribute?.(DRAG_REGION_ATTRIBUTE)) return;
  if (event.detail === 2) withWindow((win) => win.toggleMaximize());
  else withWindow((win) => win.startDragging());
}

interface WindowButtonProps {
  label: string;
  icon: ReactElement;
  className: string;
  onClick: () => void;
}

function WindowButton({ label, icon, className, onClick }: WindowButtonProps) {
  return (
    <button type="button" aria-label={label} className={className} onClick={onClick}>
      {icon}
    </button>
  );
}

export function TitleBar() {
  const styles = useStyles();
  const mac = isMacShell();
  return (
    <div
      {...dragRegion}
      data-title-bar=""
      className={mergeClasses(styles.bar, mac && styles.barMac)}
      onMouseDown={onDragRegionPress}
    >
      <div {...dragRegion} className={mergeClasses(styles.title, mac && styles.titleMac)}>
        Lunvar
      </div>
      <div {...dragRegion} className={styles.filler} />
      {!mac && (
        <div className={styles.buttons}>
          <WindowButton
            label="Minimize"
            icon={<Subtract16Regular />}
            className={styles.button}
            onClick={() => withWindow((win) => win.minimize())}
          />
          <WindowButton
            label="Maximize"
            icon={<Square16Regular />}
            className={styles.button}
            onClick={() => withWindow((win) => win.toggleMaximize())}
          />
          <WindowButton
            label="Close"
            icon={<Dismiss16Regular />}
            className={mergeClasses(styles.button, styles.close)}
            onClick={() => withWindow((win) => win.close())}
          />
        </div>
      )}
    </div>
  );
}
