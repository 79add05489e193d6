// The product's identity and version, the account's company, region and credits, and the
// update controls.
import {
  Badge,
  Button,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  Divider,
  makeStyles,
  Spinner,
  Text,
  tokens,
} from '@fluentui/react-components';
import { ArrowDownload16Regular, ArrowSync16Regular } from '@fluentui/react-icons';
import { useEffect, useState } from 'react';
import { LOGO_URL } from '../foundation/appInfo';
import { useCreditsStore } from '../foundation/creditsStore';
import { isInShell } from '../foundation/environment';
import { accountVersion, MAKER_CONTACT, MAKER_NAME, regionLabel, useAccountStore } from './account';
import { CloseAction } from './dialogParts';
import { checkForUpdates, installUpdate, resetCheckResult } from './startUpdater';
import { useUpdaterStore } from './updaterStore';

export interface AccountDialogProps {
  open: boolean;
  onClose: () => void;
}

const askVersion = () => import('../foundation/bindings/app').then(({ getVersion }) => getVersion());

const useStyles = makeStyles({
  surface: { maxWidth: '460px' },
  identity: { display: 'flex', alignItems: 'center', gap: '14px', paddingBottom: '12px' },
  logo: { width: '48px', height: '48px', flexShrink: 0 },
  identityText: { display: 'flex', flexDirection: 'column', gap: '2px', minWidth: 0 },
  product: { fontSize: tokens.fontSizeBase500, fontWeight: tokens.fontWeightSemibold },
  muted: { color: tokens.colorNeutralForeground3 },
  maker: { color: tokens.colorNeutralForeground3, fontSize: tokens.fontSizeBase200, overflowWrap: 'anywhere' },
  rows: { display: 'flex', flexDirection: 'column', gap: '10px', padding: '12px 0' },
  row: { display: 'flex', flexDirection: 'column', gap: '2px', alignItems: 'flex-start' },
  value: { fontWeight: tokens.fontWeightSemibold, overflowWrap: 'anywhere', maxWidth: '100%' },
  update: { display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '10px', paddingTop: '12px' },
  error: { color: tokens.colorPaletteRedForeground1 },
});

export function AccountDialog({ open, onClose }: AccountDialogProps) {
  const styles = useStyles();
  const balance = useCreditsStore((s) => s.balance);
  const { company, region } = useAccountStore();
  const { updateReady, isInstalling, checkState } = useUpdaterStore();
  const [version, setVersion] = useState<string | null>(null);
  const inShell = isInShell();

  useEffect(() => {
    if (!open) return;
    // An earlier check's result belongs to that opening.
    resetCheckResult();
    let current = true;
    setVersion(null);
    void accountVersion(isInShell(), askVersion).then((v) => current && setVersion(v));
    return () => {
      current = false;
    };
  }, [open]);

  const label = regionLabel(region);
  const busy = checkState === 'checking' || checkState === 'downloading';

  return (
    <Dialog open={open} modalType="modal" onOpenChange={(_, data) => !data.open && onClose()}>
      <DialogSurface className={styles.surface} data-dialog="account">
        <DialogBody>
          <DialogTitle action={<CloseAction />}>Account</DialogTitle>
          <DialogContent>
            <div className={styles.identity}>
              <img className={styles.logo} src={LOGO_URL} alt="" />
              <div className={styles.identityText}>
                <span className={styles.product}>Lunvar</span>
                <span className={styles.muted} data-account-version="">
                  {version === null ? '\u00a0' : `Version ${version}`}
                </span>
                {MAKER_NAME && (
                  <span className={styles.maker}>
                    {MAKER_CONTACT ? `Made by ${MAKER_NAME} · ${MAKER_CONTACT}` : `Made by ${MAKER_NAME}`}
                  </span>
                )}
              </div>
            </div>
            <Divider />
            <div className={styles.rows}>
              <div className={styles.row}>
                <Text size={200} className={styles.muted}>
                  Company
                </Text>
                <span className={styles.value}>{company || '—'}</span>
              </div>
              {label && (
                <div className={styles.row}>
                  <Text size={200} className={styles.muted}>
                    Data region
                  </Text>
                  <Badge appearance="filled" color={region === 'ca' ? 'success' : 'informative'} data-region={region}>
                    {label}
                  </Badge>
                </div>
              )}
              <div className={styles.row}>
                <Text size={200} className={styles.muted}>
                  Credits remaining
                </Text>
                <span className={styles.value}>{balance === null ? '—' : balance.toLocaleString()}</span>
              </div>
            </div>
            {inShell && (
              <>
                <Divider />
                <div className={styles.update}>
                  {updateReady ? (
                    <>
                      <Button
                        size="small"
                        appearance="primary"
                        disabled={isInstalling}
                        icon={isInstalling ? <Spinner size="extra-tiny" /> : <ArrowDownload16Regular />}
                        onClick={() => void installUpdate()}
                      >
                        {isInstalling ? 'Installing…' : 'Install & relaunch'}
                      </Button>
                      <Text className={styles.muted}>Version {updateReady} is ready to install.</Text>
                    </>
                  ) : (
                    <>
                      <Button
                        size="small"
                        disabled={busy}
                        icon={busy ? <Spinner size="extra-tiny" /> : <ArrowSync16Regular />}
                        onClick={() => void checkForUpdates()}
                      >
                        {checkState === 'checking' ? 'Checking…' : checkState === 'downloading' ? 'Downloading…' : 'Check for updates'}
                      </Button>
                      {checkState === 'uptodate' && <Text className={styles.muted}>You're on the latest version.</Text>}
                      {checkState === 'error' && <Text className={styles.error}>Couldn't reach the update server.</Text>}
                    </>
                  )}
                </div>
              </>
            )}
          </DialogContent>
          <DialogActions>
            <Button appearance="secondary" onClick={onClose}>
              Close
            </Button>
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
