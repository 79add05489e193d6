// Said over the page while capturing when the OCR text could not be had.
import { makeStyles, tokens } from '@fluentui/react-components';

const useStyles = makeStyles({
  notice: {
    position: 'absolute',
    top: '8px',
    left: '50%',
    transform: 'translateX(-50%)',
    zIndex: 30,
    backgroundColor: tokens.colorNeutralBackground1,
    border: `1px solid ${tokens.colorPaletteRedBorder1}`,
    color: tokens.colorPaletteRedForeground1,
    borderRadius: '4px',
    padding: '4px 10px',
    fontSize: '12px',
    maxWidth: 'calc(100% - 32px)',
    boxSizing: 'border-box',
  },
});

export function OcrFailureNotice() {
  const styles = useStyles();
  return (
    <div className={styles.notice} role="status" data-ocr-failure="">
      Couldn’t load OCR text for capture — check your connection and reselect the file.
    </div>
  );
}
