// Build settings substituted by the bundler.
declare const __OBJECT_STORE_DOMAIN__: string;
declare const __SERVICE_API_BASE_URL__: string;
declare const __SERVICE_WEB_DOMAIN__: string;
declare const __SERVICE_WEB_SITE__: string;
declare const __APP_VERSION__: string;
declare const __MAKER_NAME__: string;
declare const __MAKER_CONTACT__: string;
