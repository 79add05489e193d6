import { webDarkTheme, webLightTheme, type Theme } from '@fluentui/react-components';
import { FONT_FAMILY_BASE } from './appInfo';

/** The start page names its text's font stack in a meta element of this name, for the host: it
 * may serve the page with the family the engine draws that stack with put first, so the engine
 * finds a font at its first lookup of each size and weight instead of after every family this
 * machine lacks. The drawing is the same either way. */
export const FONT_STACK_META = 'weft-font-stack';

/** The base font stack as the start page was served (with that family first, where the host put one). */
export function servedFontFamilyBase(doc: Document | undefined = globalThis.document): string {
  const served = doc?.querySelector(`meta[name="${FONT_STACK_META}"]`)?.getAttribute('content');
  return served?.endsWith(`, ${FONT_FAMILY_BASE}`) ? served : FONT_FAMILY_BASE;
}

const fontFamilyBase = servedFontFamilyBase();

// The toolkit's own web themes (built on its default brand ramp); only the font differs.
export const LIGHT_THEME: Theme = { ...webLightTheme, fontFamilyBase };
export const DARK_THEME: Theme = { ...webDarkTheme, fontFamilyBase };
