// The user's last activity, which the idle lock measures from.
import { state } from '../../app/state.js';

const MOUSE_MOVE_MIN_MS = 2000;

export function resetDesktopIdleTimer() {
  state.lastVaultUserActivityAt = Date.now();
}

export function onActivity() {
  state.lastVaultUserActivityAt = Date.now();
}

export function onMouseMove() {
  const now = Date.now();
  if (now - state.lastVaultMouseMoveAt < MOUSE_MOVE_MIN_MS) return;
  state.lastVaultMouseMoveAt = now;
  state.lastVaultUserActivityAt = now;
}
