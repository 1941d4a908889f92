// The help centre: a static guide in four tabs.
import { expose } from './expose.js';
import { registerActions } from './actions.js';

export const HELP_TABS = ['sec', 'desk', 'ext', 'faq'];
let currentHelpTab = 'sec';

export function switchHelpTab(tab) {
  currentHelpTab = HELP_TABS.includes(tab) ? tab : 'sec';
  document.querySelectorAll('[data-help-tab]').forEach((btn) => {
    const on = btn.dataset.helpTab === currentHelpTab;
    btn.classList.toggle('bg-white', on);
    btn.classList.toggle('shadow', on);
    btn.classList.toggle('text-emerald-700', on);
    btn.classList.toggle('text-slate-500', !on);
    btn.setAttribute('aria-selected', on ? 'true' : 'false');
  });
  document.querySelectorAll('[data-help-panel]').forEach((panel) => {
    panel.classList.toggle('hidden', panel.dataset.helpPanel !== currentHelpTab);
  });
}

export function openHelpDocsModal(tab = 'sec') {
  const modal = document.getElementById('helpDocsModal');
  if (!modal) return;
  switchHelpTab(typeof tab === 'string' ? tab : 'sec');
  modal.classList.remove('hidden');
  modal.classList.add('flex');
  if (typeof globalThis.renderLucideIcons === 'function') globalThis.renderLucideIcons(modal);
}

export function closeHelpDocsModal() {
  const modal = document.getElementById('helpDocsModal');
  if (!modal) return;
  modal.classList.add('hidden');
  modal.classList.remove('flex');
}

export function init() {
  expose({ openHelpDocsModal, closeHelpDocsModal, switchHelpTab });
  registerActions({
    openHelpDocsModal: (el) => openHelpDocsModal(el.dataset.helpOpenTab || 'sec'),
    closeHelpDocsModal: () => closeHelpDocsModal(),
    switchHelpTab: (el) => switchHelpTab(el.dataset.helpTab),
  });
}
