import { webDarkTheme, webLightTheme, type Theme } from '@fluentui/react-components';
import { FONT_FAMILY_BASE } from './appInfo';

// The toolkit's own web themes (built on its default brand ramp); only the font differs.
export const LIGHT_THEME: Theme = { ...webLightTheme, fontFamilyBase: FONT_FAMILY_BASE };
export const DARK_THEME: Theme = { ...webDarkTheme, fontFamilyBase: FONT_FAMILY_BASE };
