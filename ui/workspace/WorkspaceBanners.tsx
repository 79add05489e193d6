import { Button, makeStyles, MessageBar, MessageBarActions, MessageBarBody, MessageBarTitle } from '@fluentui/react-components';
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
            <Button onClick={onSeeWhatsNew}>See what's new</Button>
          </MessageBarActions>
        </MessageBar>
      ) : null}
    </>
  );
}
