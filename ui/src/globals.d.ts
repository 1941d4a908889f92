// Types of what the build and the page's classic scripts provide.
declare module '@generated/build-constants.js' {
  export const BUILD_SETTINGS: Record<string, string>;
  export const DEFAULT_VAULT_ITEMS: any[];
}
declare var QuilletCore: any;
declare var lucide: any;
interface Window { [name: string]: any }
