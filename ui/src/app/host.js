// @ts-check
// The one wrapper for host calls. Inside the desktop host the shell object is present;
// without it the page runs in browser-preview mode.
export function getShell() {
  return globalThis.__QUILLET_SHELL__ || null;
}

export function isDesktopHost() {
  return !!getShell();
}

export async function invokeHost(command, args = {}) {
  const shell = getShell();
  if (!shell) throw new Error('桌面端不可用');
  return shell.invoke(command, args);
}

export function listenHost(event, handler) {
  const shell = getShell();
  return shell ? shell.listen(event, handler) : () => {};
}
