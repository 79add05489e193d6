import { tokens, type GriffelStyle } from '@fluentui/react-components';

/**
 * The toolkit's depth-16 shadow (`0 0 2px` ambient, `0 8px 16px` key) with its ambient part
 * drawn as what it amounts to on screen: a one-pixel ring at about a third of the ambient
 * colour (a 2 px blur leaves 31% of it on the first pixel out, under 7% on the second).
 * WebKit's software drawing blurs so small a shadow slowly, and does it again for the whole
 * card whenever anything in the card is redrawn: with the blurred ring, each status change
 * of a row held the window up for about a tenth of a second.
 */
export const CARD_SHADOW = `0 0 0 1px color-mix(in srgb, ${tokens.colorNeutralShadowAmbient} 31%, transparent), 0 8px 16px ${tokens.colorNeutralShadowKey}`;

/** The look every card of the workspace shares. */
export const CARD: GriffelStyle = {
  backgroundColor: tokens.colorNeutralBackground1,
  borderRadius: tokens.borderRadiusXLarge,
  boxShadow: CARD_SHADOW,
  overflow: 'hidden',
};
