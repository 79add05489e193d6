// One release's notes: the page of the service's web site embedded, over a summary that
// stands in while the page loads.
import {
  Button,
  Dialog,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  makeStyles,
  tokens,
} from '@fluentui/react-components';
import { Open16Regular } from '@fluentui/react-icons';
import { useEffect, useState } from 'react';
import { openWithSystem } from '../foundation/hostBridge';
import { useThemeStore } from '../foundation/themeStore';
import { formatReleaseDate, type ReleaseNote } from '../service/releases';
import { CloseAction } from './dialogParts';
import { embedAddress } from './whatsNew';

export interface WhatsNewDialogProps {
  open: boolean;
  release: ReleaseNote | null;
  onClose: () => void;
}

const ACCENT_ORANGE = '#f7630c';

// The web site's page runs its scripts on its own origin and may open its links in a new
// window, as a normal page, but never moves or reloads the window it is shown in.
const RELEASE_PAGE_SANDBOX = 'allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox';

const useStyles = makeStyles({
  surface: { width: '760px', maxWidth: 'calc(100vw - 48px)' },
  titleActions: { display: 'flex', alignItems: 'center', gap: '4px' },
  stack: { position: 'relative', height: '520px' },
  summary: { position: 'absolute', inset: 0, overflowY: 'auto', padding: '4px 2px' },
  versionLine: {
    fontFamily: tokens.fontFamilyMonospace,
    textTransform: 'uppercase',
    fontSize: tokens.fontSizeBase200,
    color: tokens.colorNeutralForeground3,
  },
  headline: { fontSize: tokens.fontSizeBase600, fontWeight: tokens.fontWeightSemibold, lineHeight: tokens.lineHeightBase600, marginTop: '6px' },
  lines: {
    listStyleType: 'none',
    margin: '18px 0 0',
    padding: '0 0 0 16px',
    borderLeft: `2px solid ${ACCENT_ORANGE}`,
    display: 'flex',
    flexDirection: 'column',
    gap: '7px',
    lineHeight: 1.6,
  },
  frame: {
    position: 'absolute',
    inset: 0,
    width: '100%',
    height: '100%',
    border: 'none',
    borderRadius: tokens.borderRadiusLarge,
    backgroundColor: 'transparent',
    opacity: 0,
    transitionProperty: 'opacity',
    transitionDuration: '160ms',
  },
  loaded: { opacity: 1 },
});

async function openInBrowser(url: string): Promise<void> {
  try {
    await openWithSystem(url);
  } catch (err) {
    console.warn('[whats-new] shell open failed, falling back:', err);
    window.open(url, '_blank', 'noopener,noreferrer');
  }
}

export function WhatsNewDialog({ open, release, onClose }: WhatsNewDialogProps) {
  const styles = useStyles();
  const shown = open && release !== null;
  const dark = useThemeStore((s) => s.dark);
  const [loaded, setLoaded] = useState(false);
  const version = release?.version;
  // Reopening mounts a new frame too, which has not loaded yet.
  useEffect(() => setLoaded(false), [version, dark, shown]);
  if (!release) return null;
  const src = embedAddress(release.embedUrl, dark);

  return (
    <Dialog open={shown} modalType="modal" onOpenChange={(_, data) => !data.open && onClose()}>
      <DialogSurface className={styles.surface} data-dialog="whats-new">
        <DialogBody>
          <DialogTitle
            action={
              <div className={styles.titleActions}>
                <Button appearance="subtle" icon={<Open16Regular />} onClick={() => void openInBrowser(release.url)}>
                  Open in browser
                </Button>
                <CloseAction />
              </div>
            }
          >
            What's new
          </DialogTitle>
          <DialogContent>
            <div className={styles.stack}>
              <div className={styles.summary} aria-hidden={loaded || undefined} data-whats-new-summary="">
                <div className={styles.versionLine}>
                  Version {release.version} · {formatReleaseDate(release.date)}
                </div>
                <div className={styles.headline}>{release.headline}</div>
                <ul className={styles.lines}>
                  {release.summary.map((line, i) => (
                    <li key={i}>{line}</li>
                  ))}
                </ul>
              </div>
              {/* A new address is a new page: the key replaces the frame rather than navigating it. */}
              <iframe
                key={src}
                className={loaded ? `${styles.frame} ${styles.loaded}` : styles.frame}
                src={src}
                title={`Lunvar ${release.version} release notes`}
                referrerPolicy="no-referrer"
                sandbox={RELEASE_PAGE_SANDBOX}
                onLoad={() => setLoaded(true)}
              />
            </div>
          </DialogContent>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
