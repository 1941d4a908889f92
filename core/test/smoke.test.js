import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { APP_VERSION } from '../../tests/support/version.js';

const require = createRequire(import.meta.url);
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const built = path.join(path.resolve(repo, process.env.QUILLET_BUILD || 'build'), 'assets/quillet-core.js');

// Every name the other clients and the page call on the core.
const NAMES = [
  'encryptJson', 'encryptJsonBytes', 'prepareEnvelopeKey', 'decryptJson', 'isEnvelope', 'ENVELOPE_FORMAT', 'ENVELOPE_VERSION', 'KDF_ITERATIONS',
  'totpCode', 'base32ToBytes', 'surelySame', 'createVaultDocument', 'readVaultDocument', 'normalizeItem', 'normalizeList', 'makeTombstone', 'visible', 'nowIso', 'newId',
  'normalizePasswordHistory', 'recordPasswordHistory', 'MAX_PASSWORD_HISTORY', 'stableStringify', 'normalizeSpaces',
  'recoverOrphanSpaces', 'DEFAULT_SPACES', 'SUGGESTED_SPACES', 'VAULT_FORMAT', 'VAULT_VERSION', 'TOMBSTONE_TTL_MS',
  'SAFE_ID_RE', 'EPOCH_ISO', 'timestampOf', 'normalizePresets',
  'mergeVaultDocuments', 'mergeRecords', 'mergeExtras', 'mergeSpacesExtra', 'fingerprint', 'restrictExtras',
  'usageScore', 'sortByUsage', 'bumpUsage', 'USAGE_HALF_LIFE_DAYS', 'hostOf', 'twoFactorSiteFor', 'TWO_FACTOR_SITES',
  'parseLooseTime', 'passwordAgeDays', 'parsePwnedRange', 'checkPwnedPasswords', 'generateMasterPassphrase',
  'classifyIdentityValue', 'extractIdentitiesFromItem', 'absorbIdentities', 'absorbAuthIdentity',
  'syncOnce', 'pushRemoteOnce', 'pullRemoteOnce', 'createCloudRequest', 'createStrictApi', 'createBackupRemote', 'createHttpRemote',
  'AUTH_EXPIRED', 'CLOUD_DECRYPT_FAILED', 'CLOUD_NO_BACKUP', 'CLOUD_CONFLICT', 'isTombstone', 'parseTimestamp',
  'sharePayloadFromItem', 'createShareEnvelope', 'openShareEnvelope', 'buildShareUrl', 'qrEncode', 'qrSvg', 'SHARE_PASSPHRASE_ITERATIONS',
  'generateIdentityKeyPair', 'publicKeyFingerprint', 'wrapKeyFor', 'unwrapKey', 'randomKeyB64', 'sealWithKey', 'openWithKey',
  'familyLoadIdentity', 'familyResealIdentity', 'familyLookupUser', 'familyCreateVault', 'familyListVaults', 'familyOpenVault',
  'familySaveVault', 'familyAddMember', 'familyRemoveMember', 'emergencyGrant', 'emergencyList', 'emergencyRefreshSnapshots', 'emergencyOpen',
  'passkeyRpIdAllowed', 'passkeyCreate', 'passkeyGet', 'passkeyItemFromRecord', 'passkeysFor', 'cborEncode', 'PASSKEY_RPID',
];

test('the built core loads from Node as a CommonJS module and names every entry point', () => {
  const core = require(built);
  assert.equal(core.VERSION, APP_VERSION);
  const missing = NAMES.filter((n) => core[n] === undefined);
  assert.deepEqual(missing, []);
  const settings = JSON.parse(fs.readFileSync(path.join(repo, 'data/settings.json'), 'utf8'));
  if (!process.env.QUILLET_BREACH_RANGE_BASE) assert.equal(core.BREACH_RANGE_BASE, settings.BREACH_RANGE_BASE);
});

test('the built core defines globalThis.QuilletCore as a classic script', async () => {
  const sandbox = { crypto: globalThis.crypto, TextEncoder, TextDecoder, URL };
  sandbox.globalThis = sandbox;
  vm.runInNewContext(fs.readFileSync(built, 'utf8'), sandbox);
  const core = sandbox.QuilletCore;
  assert.equal(typeof core.encryptJson, 'function');
  const env = await core.encryptJson({ ok: true }, 'pw');
  assert.deepEqual({ ...(await core.decryptJson(env, 'pw')) }, { ok: true });
});

test('in a page without Node\'s Buffer, share links, QR codes and wrapped keys work from the built core', async () => {
  const sandbox = { crypto: globalThis.crypto, TextEncoder, TextDecoder, URL };
  sandbox.globalThis = sandbox;
  vm.runInNewContext(fs.readFileSync(built, 'utf8'), sandbox);
  const core = sandbox.QuilletCore;
  const { envelope, key } = await core.createShareEnvelope({ title: '共享', password: 'p' }, 'pass');
  assert.equal((await core.openShareEnvelope(JSON.stringify(envelope), key, 'pass')).password, 'p');
  await assert.rejects(core.openShareEnvelope(envelope, key, 'wrong'), { code: 'SHARE_DECRYPT_FAILED' });
  assert.match(core.qrSvg(core.buildShareUrl('https://v.example', 'id1', key)), /^<svg [^>]*role="img"/);
  const me = await core.generateIdentityKeyPair();
  const k = core.randomKeyB64();
  assert.equal(await core.unwrapKey(await core.wrapKeyFor(me.publicJwk, k), me.privateJwk), k);
});
