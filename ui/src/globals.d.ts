// Types of what the build and the page's classic scripts provide.
declare module '@generated/build-constants.js' {
  export const BUILD_SETTINGS: Record<string, string>;
  export const DEFAULT_VAULT_ITEMS: any[];
}
declare var QuilletCore: any;
declare var lucide: any;
interface Window { [name: string]: any }
declare module '@generated/plugin-catalog.js' {
  export const PLUGIN_CATALOG: any[];
  export const PLUGIN_CATEGORIES: { id: string, label: string }[];
}
