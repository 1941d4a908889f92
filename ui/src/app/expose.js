// @ts-check
// Puts named functions and constants on the page's global scope, where plugins, inline
// tooling and the end-to-end tests find them.
export function expose(entries) {
  for (const [name, value] of Object.entries(entries)) globalThis[name] = value;
}
