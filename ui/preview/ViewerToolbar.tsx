// The strip above the page: the file's name, page navigation, zoom, snap, rotate, download.
import {
  Input,
  makeStyles,
  Slider,
  Text,
  Toolbar,
  ToolbarButton,
  Tooltip,
  tokens,
} from '@fluentui/react-components';
import {
  ArrowAutofitHeight20Regular,
  ArrowAutofitWidth20Regular,
  ArrowDownload20Regular,
  ArrowDownRight20Filled,
  ArrowDownRight20Regular,
  ArrowRotateClockwise20Regular,
  ChevronLeft20Regular,
  ChevronRight20Regular,
  ZoomFit20Regular,
  ZoomIn20Regular,
  ZoomOut20Regular,
} from '@fluentui/react-icons';
import { memo, useState, type ReactElement } from 'react';
import { formatShortcut } from '../foundation/keyBindings';
import { pageFieldText } from './pageField';

const useStyles = makeStyles({
  bar: {
    display: 'flex',
    alignItems: 'center',
    gap: '6px',
    padding: '6px 10px',
    borderBottom: `1px solid ${tokens.colorNeutralStroke2}`,
    backgroundColor: tokens.colorNeutralBackground2,
    minWidth: 0,
    flex: 'none',
  },
  name: {
    minWidth: 0,
    flexShrink: 1,
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    whiteSpace: 'nowrap',
  },
  gap: { flex: 1, minWidth: 0 },
  group: { display: 'flex', alignItems: 'center', gap: '2px', flex: 'none' },
  divider: {
    width: '1px',
    height: '22px',
    margin: '0 4px',
    backgroundColor: tokens.colorNeutralStroke2,
    flex: 'none',
  },
  pageField: { width: '44px', minWidth: '44px' },
  pageCount: { color: tokens.colorNeutralForeground3, whiteSpace: 'nowrap' },
  slider: { width: '104px', minWidth: '104px' },
  // No step marks: at 400 steps they were drawn side by side and hid the track.
  sliderRail: { '::before': { display: 'none' } },
  percent: { width: '42px', textAlign: 'center', flex: 'none' },
  key: {
    marginLeft: '6px',
    fontFamily: 'inherit',
    fontSize: tokens.fontSizeBase100,
  },
});

export interface ViewerToolbarProps {
  filename: string;
  pageNumber: number;
  pageCount: number;
  onPageChange: (page: number) => void;
  onPrevPage: () => void;
  onNextPage: () => void;
  shownZoom: number;
  sliderValue: number;
  onSliderChange: (position: number) => void;
  onSliderRelease: () => void;
  onZoomIn: () => void;
  onZoomOut: () => void;
  onFitWidth: () => void;
  onFitPage: () => void;
  marqueeMode: boolean;
  onToggleMarquee: () => void;
  pinLowerRight: boolean;
  onTogglePin: () => void;
  onRotate: () => void;
  canDownload: boolean;
  onDownload: () => void;
}

// The page field and the slider keep the keys they need; the toolbar's arrow-key focus
// movement takes the others.
const keepKeys = (...keys: string[]) => ({
  'data-tabster': JSON.stringify({ focusable: { ignoreKeydown: Object.fromEntries(keys.map((k) => [k, true])) } }),
});
const pageFieldKeys = keepKeys('ArrowLeft', 'ArrowRight', 'Home', 'End');
const sliderKeys = keepKeys('ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End');

interface ToolButtonProps {
  label: string;
  /** The tooltip's text, when it is not the label. */
  tip?: string;
  shortcut?: string;
  icon: ReactElement;
  onClick: () => void;
  disabled?: boolean;
  primary?: boolean;
  pressed?: boolean;
}

/** A small quiet toolbar button with its tooltip, the shortcut shown as a key. */
function ToolButton({ label, tip, shortcut, icon, onClick, disabled, primary, pressed }: ToolButtonProps) {
  const styles = useStyles();
  const text = tip ?? label;
  const content = shortcut ? (
    <>
      {text}
      <kbd className={styles.key}>{formatShortcut(shortcut)}</kbd>
    </>
  ) : (
    text
  );
  return (
    <Tooltip content={content} relationship="description" withArrow>
      <ToolbarButton
        appearance={primary ? 'primary' : 'subtle'}
        aria-label={label}
        aria-pressed={pressed}
        icon={icon}
        disabled={disabled}
        onClick={onClick}
      />
    </Tooltip>
  );
}

function Divider() {
  return <span className={useStyles().divider} role="separator" aria-orientation="vertical" />;
}

export const ViewerToolbar = memo(function ViewerToolbar(props: ViewerToolbarProps) {
  const styles = useStyles();
  const [typed, setTyped] = useState<string | null>(null);

  const commitPage = () => {
    if (typed !== null && typed !== '') props.onPageChange(Number(typed));
    setTyped(null);
  };

  return (
    <Toolbar aria-label="Viewer toolbar" size="small" className={styles.bar} data-viewer-toolbar="">
      <Text size={200} weight="semibold" className={styles.name} title={props.filename}>
        {props.filename}
      </Text>
      <span className={styles.gap} />
      {props.pageCount > 1 ? (
        <>
          <div className={styles.group}>
            <ToolButton
              label="Previous page"
              shortcut="PageUp"
              icon={<ChevronLeft20Regular />}
              disabled={props.pageNumber <= 1}
              onClick={props.onPrevPage}
            />
            <Input
              size="small"
              aria-label="Page number"
              className={styles.pageField}
              value={typed ?? String(props.pageNumber)}
              onChange={(_, data) => setTyped(pageFieldText(data.value))}
              onKeyDown={(event) => {
                if (event.key !== 'Enter') return;
                event.preventDefault();
                commitPage();
              }}
              onBlur={commitPage}
              input={{ ...pageFieldKeys, inputMode: 'numeric' }}
            />
            <Text size={200} className={styles.pageCount}>
              of {props.pageCount}
            </Text>
            <ToolButton
              label="Next page"
              shortcut="PageDown"
              icon={<ChevronRight20Regular />}
              disabled={props.pageNumber >= props.pageCount}
              onClick={props.onNextPage}
            />
          </div>
          <Divider />
        </>
      ) : null}
      <div className={styles.group}>
        <ToolButton label="Zoom out" shortcut="Mod+-" icon={<ZoomOut20Regular />} onClick={props.onZoomOut} />
        <Slider
          size="small"
          aria-label="Zoom"
          className={styles.slider}
          rail={{ className: styles.sliderRail }}
          min={0}
          max={100}
          step={0.25}
          value={props.sliderValue}
          onChange={(_, data) => props.onSliderChange(data.value)}
          onPointerUp={props.onSliderRelease}
          onKeyUp={props.onSliderRelease}
          {...sliderKeys}
        />
        <ToolButton label="Zoom in" shortcut="Mod+=" icon={<ZoomIn20Regular />} onClick={props.onZoomIn} />
        <Text size={200} className={styles.percent} data-zoom-percent="">
          {`${Math.round(props.shownZoom * 100)}%`}
        </Text>
        <ToolButton label="Fit to width" shortcut="Mod+2" icon={<ArrowAutofitWidth20Regular />} onClick={props.onFitWidth} />
        <ToolButton label="Fit to page" shortcut="Mod+0" icon={<ArrowAutofitHeight20Regular />} onClick={props.onFitPage} />
        <ToolButton
          label="Marquee zoom"
          shortcut="Z"
          icon={<ZoomFit20Regular />}
          primary={props.marqueeMode}
          onClick={props.onToggleMarquee}
        />
        <ToolButton
          label="Snap to lower-right"
          tip="Snap to lower-right — open every sheet at the title block"
          icon={props.pinLowerRight ? <ArrowDownRight20Filled /> : <ArrowDownRight20Regular />}
          pressed={props.pinLowerRight}
          onClick={props.onTogglePin}
        />
      </div>
      <Divider />
      <ToolButton
        label="Rotate 90° clockwise"
        tip="Rotate"
        shortcut="R"
        icon={<ArrowRotateClockwise20Regular />}
        onClick={props.onRotate}
      />
      <Tooltip content="Download PDF" relationship="label" withArrow>
        <ToolbarButton
          appearance="subtle"
          icon={<ArrowDownload20Regular />}
          disabled={!props.canDownload}
          onClick={props.onDownload}
        />
      </Tooltip>
    </Toolbar>
  );
});
