import { makeStyles, tokens } from '@fluentui/react-components';

export const useSettingsDialogStyles = makeStyles({
  surface: { maxWidth: '700px', width: '100%' },
  body: { display: 'flex', gap: '20px', minHeight: '300px' },
  tabs: { minWidth: '150px', flexShrink: 0 },
  pane: { flexGrow: 1, minWidth: 0, display: 'flex', flexDirection: 'column', gap: '14px' },
  caption: { color: tokens.colorNeutralForeground3, fontSize: tokens.fontSizeBase200 },
  tokenRow: { display: 'flex', flexWrap: 'wrap', gap: '6px', alignItems: 'center' },
  side: { display: 'flex', gap: '12px', alignItems: 'flex-end' },
  startAt: { width: '110px' },
  widthOption: { whiteSpace: 'pre' },
  preview: {
    fontFamily: tokens.fontFamilyMonospace,
    fontSize: tokens.fontSizeBase200,
    backgroundColor: tokens.colorNeutralBackground3,
    borderRadius: tokens.borderRadiusMedium,
    padding: '8px 10px',
    overflowWrap: 'anywhere',
  },
  folderRow: { display: 'flex', gap: '8px' },
  // Read-only: a filled box without the focus underline or a text cursor.
  folderInput: { flexGrow: 1, minWidth: 0, '::after': { display: 'none' }, cursor: 'default' },
  folderText: { cursor: 'default', color: tokens.colorNeutralForeground2, textOverflow: 'ellipsis' },
  hint: { color: tokens.colorNeutralForeground3, fontSize: tokens.fontSizeBase200, marginTop: '-8px' },
  start: { alignSelf: 'flex-start' },
});
