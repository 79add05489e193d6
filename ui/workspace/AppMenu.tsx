import {
  makeStyles,
  Menu,
  MenuDivider,
  MenuItem,
  MenuItemCheckbox,
  MenuList,
  MenuPopover,
  MenuTrigger,
  tokens,
  ToolbarButton,
  useRestoreFocusTarget,
} from '@fluentui/react-components';
import {
  DataUsageRegular,
  KeyboardRegular,
  NavigationRegular,
  PersonRegular,
  SparkleRegular,
  ArrowSyncRegular,
  WeatherMoonRegular,
  WeatherSunnyRegular,
} from '@fluentui/react-icons';
import { useThemeStore } from '../foundation/themeStore';
import { useUpdaterStore } from '../dialogs/updaterStore';
import { menuButtonName } from './toolbarTexts';

const useStyles = makeStyles({
  anchor: { position: 'relative', display: 'inline-flex' },
  dot: {
    position: 'absolute',
    top: '-1px',
    right: '-1px',
    width: '7px',
    height: '7px',
    borderRadius: '50%',
    backgroundColor: tokens.colorPaletteRedBackground3,
    pointerEvents: 'none',
  },
});

export interface AppMenuProps {
  unseen: boolean;
  hasRelease: boolean;
  onAccount(): void;
  onUsage(): void;
  onWhatsNew(): void;
  onCheckUpdates(): void;
  onShortcuts(): void;
}

/** The application menu behind the toolbar's first button. */
export function AppMenu({ unseen, hasRelease, onAccount, onUsage, onWhatsNew, onCheckUpdates, onShortcuts }: AppMenuProps) {
  const styles = useStyles();
  const dark = useThemeStore((s) => s.dark);
  const toggleTheme = useThemeStore((s) => s.toggle);
  const checkState = useUpdaterStore((s) => s.checkState);
  const checking = checkState === 'checking' || checkState === 'downloading';
  // The menu's items vanish as their dialog opens; closing it puts the focus back on this button.
  const restoreFocus = useRestoreFocusTarget();

  return (
    <Menu
      positioning={{ position: 'below', align: 'start' }}
      checkedValues={{ theme: dark ? ['dark'] : [] }}
      onCheckedValueChange={() => toggleTheme()}
    >
      <MenuTrigger disableButtonEnhancement>
        <span className={styles.anchor}>
          <ToolbarButton appearance="subtle" icon={<NavigationRegular />} aria-label={menuButtonName(unseen)} {...restoreFocus} />
          {unseen ? <span className={styles.dot} data-unseen-dot="" /> : null}
        </span>
      </MenuTrigger>
      <MenuPopover>
        <MenuList>
          <MenuItem icon={<PersonRegular />} onClick={onAccount}>
            Account
          </MenuItem>
          <MenuItem icon={<DataUsageRegular />} onClick={onUsage}>
            Your usage
          </MenuItem>
          <MenuItem icon={<SparkleRegular />} onClick={onWhatsNew} disabled={!hasRelease}>
            What's new
          </MenuItem>
          <MenuItem icon={<ArrowSyncRegular />} onClick={onCheckUpdates} disabled={checking}>
            {checking ? 'Checking…' : 'Check for updates'}
          </MenuItem>
          <MenuDivider />
          <MenuItemCheckbox
            name="theme"
            value="dark"
            checkmark={null}
            icon={dark ? <WeatherMoonRegular /> : <WeatherSunnyRegular />}
          >
            Dark theme
          </MenuItemCheckbox>
          <MenuItem icon={<KeyboardRegular />} secondaryContent="?" onClick={onShortcuts}>
            Keyboard shortcuts
          </MenuItem>
        </MenuList>
      </MenuPopover>
    </Menu>
  );
}
