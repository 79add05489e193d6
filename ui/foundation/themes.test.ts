import { webDarkTheme, webLightTheme } from '@fluentui/react-components';
import { describe, expect, it } from 'vitest';
import { FONT_FAMILY_BASE } from './appInfo';
import { DARK_THEME, FONT_STACK_META, LIGHT_THEME, servedFontFamilyBase } from './themes';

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

  it('take the base stack as the start page was served, with a family the host put first', () => {
    const page = (content?: string) => {
      const doc = document.implementation.createHTMLDocument();
      if (content !== undefined) doc.head.innerHTML = `<meta name="${FONT_STACK_META}" content="${content}">`;
      return doc;
    };
    expect(servedFontFamilyBase(page())).toBe(FONT_FAMILY_BASE);
    expect(servedFontFamilyBase(page(FONT_FAMILY_BASE))).toBe(FONT_FAMILY_BASE);
    expect(servedFontFamilyBase(page(`'DejaVu Sans', ${FONT_FAMILY_BASE}`))).toBe(`'DejaVu Sans', ${FONT_FAMILY_BASE}`);
    // Anything but a family before the whole stack is not the host's.
    expect(servedFontFamilyBase(page("'DejaVu Sans', sans-serif"))).toBe(FONT_FAMILY_BASE);
    expect(servedFontFamilyBase(undefined)).toBe(FONT_FAMILY_BASE);
  });
});
