// The "Copy" entry of the context menus, opening a submenu of the file's texts.
import { Menu, MenuItem, MenuList, MenuPopover, MenuTrigger } from '@fluentui/react-components';
import { CopyRegular } from '@fluentui/react-icons';
import type { FileEntry } from '../pipeline';
import { copyEntries } from './copyEntries';
import type { Naming } from './derivedValues';

export interface CopyMenuProps {
  file: FileEntry;
  files: readonly FileEntry[];
  naming: Naming;
  onCopy(text: string, label: string): void;
}

export function CopyMenu({ file, files, naming, onCopy }: CopyMenuProps) {
  return (
    <Menu>
      <MenuTrigger disableButtonEnhancement>
        <MenuItem icon={<CopyRegular />}>Copy</MenuItem>
      </MenuTrigger>
      <MenuPopover>
        <MenuList>
          {copyEntries(file, files, naming).map((entry) => (
            <MenuItem key={entry.label} disabled={entry.disabled} onClick={() => onCopy(entry.text, entry.copyLabel)}>
              {entry.label}
            </MenuItem>
          ))}
        </MenuList>
      </MenuPopover>
    </Menu>
  );
}
