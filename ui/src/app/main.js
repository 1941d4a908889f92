// @ts-check
// The page's main script. Each feature module registers its actions and global names in
// init(); boot() then runs the start-up steps.
import { installActionRouter } from './actions.js';
import { exposeState } from './state.js';
import * as types from '../features/types/index.js';
import * as dom from './dom.js';
import * as dialogs from './dialogs.js';
import * as settings from '../features/settings/index.js';
import * as session from '../features/session/index.js';
import * as vaultStartup from '../vault/startup.js';
import * as lock from '../features/lock/index.js';
import * as clipboard from '../features/clipboard/index.js';
import * as list from '../features/list/index.js';
import * as detail from '../features/detail/index.js';
import * as editor from '../features/editor/index.js';
import * as generator from '../features/generator/index.js';
import * as totp from '../features/totp/index.js';
import * as watchtower from '../features/watchtower/index.js';
import * as spaces from '../features/spaces/index.js';
import * as contextMenu from '../features/context-menu/index.js';
import * as shortcuts from '../features/shortcuts/index.js';
import * as login from '../features/login/index.js';
import * as pairing from '../features/pairing/index.js';
import * as quickSearch from '../features/quick-search/index.js';
import * as identityCenter from '../features/identities/index.js';
import * as importer from '../features/import/index.js';
import * as exporter from '../features/export/index.js';
import * as help from '../features/help/index.js';
import * as attachments from '../features/attachments/index.js';
import * as syncDialog from '../features/sync/index.js';
import * as account from '../features/account/index.js';
import * as profile from '../features/profile/index.js';
import * as cloudSync from '../features/cloud-sync/index.js';
import * as updates from '../features/updates/index.js';
import * as plugins from '../features/plugins/index.js';
import * as share from '../features/share/index.js';
import * as family from '../features/family/index.js';
import * as boot from './boot.js';

const modules = [
  types, dom, dialogs, settings, session, vaultStartup, lock, clipboard, list,
  detail, editor, generator, totp, watchtower, spaces, contextMenu, shortcuts, login, pairing,
  quickSearch, identityCenter, importer, exporter, help, attachments, syncDialog, cloudSync, account, profile, updates,
  plugins, share, family, boot,
];

exposeState();
for (const m of modules) m.init();
installActionRouter(document);
if (typeof boot.start === 'function') boot.start();
