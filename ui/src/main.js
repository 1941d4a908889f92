// The page's main script. Each feature module registers its actions and global names in
// init(); boot() then runs the start-up steps.
import { installActionRouter } from './actions.js';
import { exposeState } from './state.js';
import * as types from './types.js';
import * as dom from './dom.js';
import * as modals from './modals.js';
import * as settings from './settings.js';
import * as session from './session.js';
import * as persistence from './persistence.js';
import * as lock from './lock.js';
import * as identityPresets from './identity-presets.js';
import * as clipboard from './clipboard.js';
import * as list from './list.js';
import * as detail from './detail.js';
import * as editor from './editor.js';
import * as generator from './generator.js';
import * as totp from './totp.js';
import * as watchtower from './watchtower.js';
import * as spaces from './spaces.js';
import * as contextMenu from './context-menu.js';
import * as shortcuts from './shortcuts.js';
import * as login from './login.js';
import * as quickSearch from './quick-search.js';
import * as identityCenter from './identity-center.js';
import * as importer from './import.js';
import * as exporter from './export.js';
import * as help from './help.js';
import * as attachments from './attachments.js';
import * as syncDialog from './sync-dialog.js';
import * as mirror from './mirror.js';
import * as updates from './updates.js';
import * as boot from './boot.js';

const modules = [
  types, dom, modals, settings, session, persistence, lock, identityPresets, clipboard, list,
  detail, editor, generator, totp, watchtower, spaces, contextMenu, shortcuts, login,
  quickSearch, identityCenter, importer, exporter, help, attachments, syncDialog, mirror,
  updates, boot,
];

exposeState();
for (const m of modules) m.init();
installActionRouter(document);
if (typeof boot.start === 'function') boot.start();
