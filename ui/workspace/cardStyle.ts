import { tokens, type GriffelStyle } from '@fluentui/react-components';

/** The look every card of the workspace shares. */
export const CARD: GriffelStyle = {
  backgroundColor: tokens.colorNeutralBackground1,
  borderRadius: tokens.borderRadiusXLarge,
  boxShadow: tokens.shadow16,
  overflow: 'hidden',
};
