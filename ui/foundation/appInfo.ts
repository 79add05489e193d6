// Facts about the interface itself, shared by the views.

/** Same text as the bundle's version; the build fixes both. */
export const APP_VERSION: string = __APP_VERSION__;

export const FONT_FAMILY_BASE =
  "'Segoe UI Variable Text', 'Segoe UI', system-ui, -apple-system, BlinkMacSystemFont, sans-serif";

export const LOGO_URL = '/assets/lunvar-n-BSw2Z7tj.svg';
