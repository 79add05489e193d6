import {
  Button,
  makeStyles,
  MessageBar,
  MessageBarActions,
  MessageBarBody,
  MessageBarTitle,
  useRestoreFocusTarget,
} from '@fluentui/react-components';
import { DismissRegular } from '@fluentui/react-icons';
import type { ReleaseNote } from '../service/releases';

const useStyles = makeStyles({
  banner: { margin: '0 10px 10px' },
});

export interface WorkspaceBannersProps {
  outOfCredits: boolean;
  featureRelease: ReleaseNote | null;
  onSeeWhatsNew(): void;
  onDismissRelease(): void;
}

export function WorkspaceBanners({ outOfCredits, featureRelease, onSeeWhatsNew, onDismissRelease }: WorkspaceBannersProps) {
  const styles = useStyles();
  // The What's new dialog is controlled: it has no trigger of its own to give the focus back to.
  const restoreFocus = useRestoreFocusTarget();
  return (
    <>
      {outOfCredits ? (
        <MessageBar intent="error" className={styles.banner} data-banner="credits">
          <MessageBarBody>
            <MessageBarTitle>You're out of credits.</MessageBarTitle>{' '}
            New files won't be processed until credits are added. Contact Quillmoor to add more.
          </MessageBarBody>
        </MessageBar>
      ) : null}
      {featureRelease ? (
        <MessageBar intent="info" className={styles.banner} data-banner="release">
          <MessageBarBody>
            <MessageBarTitle>Introducing {featureRelease.headline}.</MessageBarTitle> {featureRelease.summary[0]}
          </MessageBarBody>
          <MessageBarActions
            containerAction={
              <Button appearance="transparent" icon={<DismissRegular />} aria-label="Dismiss" onClick={onDismissRelease} />
            }
          >
            <Button {...restoreFocus} onClick={onSeeWhatsNew}>See what's new</Button>
          </MessageBarActions>
        </MessageBar>
      ) : null}
    </>
  );
}
