import { webDarkTheme, webLightTheme } from '@fluentui/react-components';
import { describe, expect, it } from 'vitest';
import { FONT_FAMILY_BASE } from './appInfo';
import { DARK_THEME, LIGHT_THEME } from './themes';

describe('themes', () => {
  it('are the toolkit web themes with only the base font changed', () => {
    expect(LIGHT_THEME).toEqual({ ...webLightTheme, fontFamilyBase: FONT_FAMILY_BASE });
    expect(DARK_THEME).toEqual({ ...webDarkTheme, fontFamilyBase: FONT_FAMILY_BASE });
    // Shade 80 of the default brand ramp is the light theme's brand background.
    expect(LIGHT_THEME.colorBrandBackground).toBe('#0f6cbd');
  });

  it('lists the base fonts in order, the two Segoe names quoted', () => {
    expect(FONT_FAMILY_BASE.split(',').map((f) => f.trim())).toEqual([
      "'Segoe UI Variable Text'",
      "'Segoe UI'",
      'system-ui',
      '-apple-system',
      'BlinkMacSystemFont',
      'sans-serif',
    ]);
  });
});
