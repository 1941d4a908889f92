// The help centre: a static guide in four tabs.
import { expose } from '../../app/expose.js';
import { onLock } from '../../app/notify.js';
import { registerActions } from '../../app/actions.js';
import { showTab, hideDialog, showDialog } from '../../app/dom.js';

export const HELP_TABS = ['sec', 'desk', 'ext', 'faq'];
let currentHelpTab = 'sec';

export function switchHelpTab(tab) {
  currentHelpTab = HELP_TABS.includes(tab) ? tab : 'sec';
  showTab('help', currentHelpTab, ['bg-white', 'shadow', 'text-emerald-700'], ['text-slate-500']);
}

export function openHelpDocsModal(tab = 'sec') {
  const modal = document.getElementById('helpDocsModal');
  if (!modal) return;
  switchHelpTab(typeof tab === 'string' ? tab : 'sec');
  showDialog(modal);
}

export function closeHelpDocsModal() {
  const modal = document.getElementById('helpDocsModal');
  if (!modal) return;
  hideDialog(modal);
}

export function init() {
  // A lock drops what this feature holds and closes its dialogs.
  onLock(() => closeHelpDocsModal());
  expose({ openHelpDocsModal, closeHelpDocsModal, switchHelpTab });
  registerActions({
    openHelpDocsModal: (el) => openHelpDocsModal(el.dataset.helpOpenTab || 'sec'),
    closeHelpDocsModal: () => closeHelpDocsModal(),
    switchHelpTab: (el) => switchHelpTab(el.dataset.helpTab),
  });
}
