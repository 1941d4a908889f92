// @ts-check
// The header's marks of failed synchronisation: what failed, whether it is retried, and what a
// click on the mark opens. Cloud sync and the cloud-drive mirror each set their own.
import { links } from '../../app/links.js';

// The failures the header shows, by their source ('cloud': the server's sync, 'mirror': the
// cloud-drive copy): { reason, retrying, open } where `open` answers a click on the mark.
/** @type {Map<string, { reason: string, retrying: boolean, open: (() => unknown) | null }>} */
const syncFailureMarks = new Map();
export function setDesktopSyncFailureMark(failure, source = 'cloud') {
  if (failure) {
    syncFailureMarks.set(source, { reason: String(failure.reason || ''), retrying: !!failure.retrying, open: typeof failure.open === 'function' ? failure.open : null });
  } else if (!syncFailureMarks.delete(source)) {
    return;
  }
  links.refreshDesktopSyncHeader();
}
export function currentSyncFailure() {
  return syncFailureMarks.values().next().value || null;
}
export function getDesktopSyncFailureMarks() {
  return Object.fromEntries([...syncFailureMarks].map(([k, v]) => [k, { reason: v.reason, retrying: v.retrying }]));
}
export function openDesktopSyncFailure() {
  const f = currentSyncFailure();
  if (f && f.open) f.open();
}

