// The workspace's regions: the gradient behind everything, the split area with the table
// and rail above the divider and the preview and capture panel below it.
import { makeStyles, tokens } from '@fluentui/react-components';
import { CARD } from './cardStyle';

export const useWorkspaceViewStyles = makeStyles({
  root: {
    flex: 1,
    minHeight: 0,
    display: 'flex',
    flexDirection: 'column',
    backgroundImage: `linear-gradient(160deg, ${tokens.colorNeutralBackground2} 0%, ${tokens.colorBrandBackground2} 220%)`,
  },
  // Below the toolbar: the split area, or the empty state over it.
  region: { flex: 1, minHeight: 0, position: 'relative', display: 'flex', flexDirection: 'column' },
  splitArea: { flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' },
  // Laid out while the empty state still covers it, until the table has its rows.
  covered: { visibility: 'hidden' },
  cover: { position: 'absolute', inset: 0, display: 'flex', flexDirection: 'column' },
  top: { display: 'flex', flexShrink: 0, gap: '8px', margin: '0 10px' },
  tableWrap: { ...CARD, position: 'relative', flex: 1, minWidth: 0 },
  rail: { ...CARD, width: '300px', flexShrink: 0 },
  divider: {
    height: '10px',
    flexShrink: 0,
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    cursor: 'row-resize',
    touchAction: 'none',
    ':hover > [data-grip]': { backgroundColor: tokens.colorBrandStroke1 },
  },
  grip: { width: '44px', height: '4px', borderRadius: '2px', backgroundColor: tokens.colorNeutralStroke1 },
  bottom: { display: 'flex', flex: 1, minHeight: '180px', gap: '8px', margin: '0 10px 10px 10px' },
  viewerWrap: { ...CARD, flex: 1, minWidth: 0 },
  sidebar: { ...CARD, width: '300px', flexShrink: 0 },
});
