// Writes the AppStream metainfo of the app: node debian/metainfo.mjs CHANGELOG SETTINGS OUT
// The release notes come from the package changelog, so both say the same.
import fs from 'node:fs';

const [changelogFile, settingsFile, out] = process.argv.slice(2);
const settings = JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// Entries of a debian/changelog: "pkg (version) dist; urgency=x", "  * item" lines (continued by
// deeper indented lines), and the " -- name <mail>  date" trailer.
function parseChangelog(text) {
  const entries = [];
  let cur = null;
  for (const line of text.split('\n')) {
    const head = line.match(/^\S+ \(([^)]+)\) /);
    if (head) { cur = { version: head[1], items: [] }; entries.push(cur); continue; }
    if (!cur) continue;
    const item = line.match(/^ {2}\* (.*)$/);
    if (item) { cur.items.push(item[1].trim()); continue; }
    const more = line.match(/^ {4}(\S.*)$/);
    if (more && cur.items.length) { cur.items[cur.items.length - 1] += ` ${more[1].trim()}`; continue; }
    const trailer = line.match(/^ -- .+ <.+> {2}(.+)$/);
    if (trailer) {
      const d = new Date(trailer[1]);
      if (Number.isNaN(d.getTime())) throw new Error(`changelog: bad date "${trailer[1]}"`);
      cur.date = d.toISOString().slice(0, 10);
    }
  }
  for (const e of entries) {
    if (!e.date || !e.items.length) throw new Error(`changelog: entry ${e.version} has no items or no date`);
  }
  return entries;
}

const releases = parseChangelog(fs.readFileSync(changelogFile, 'utf8'));
if (releases[0].version !== settings.VERSION) {
  throw new Error(`debian/changelog starts with ${releases[0].version}, data/settings.json says ${settings.VERSION}`);
}
const site = settings.MAKER_WEBSITE.replace(/\/$/, '');

const screenshots = [
  ['vault.png', 'The vault: spaces, item types and the detail pane of a login', true],
  ['setup.png', 'First start: a generated master pass phrase sets up the encrypted vault'],
  ['quick-search.png', 'Quick search over any application on a global shortcut'],
  ['watchtower.png', 'Watchtower: weak, reused, old and breached passwords'],
  ['plugins.png', 'The market of offline tools'],
];

const xml = `<?xml version="1.0" encoding="UTF-8"?>
<!-- Copyright 2026-2027 Quillet maintainers -->
<component type="desktop-application">
  <id>app.quillet.Quillet</id>
  <metadata_license>CC0-1.0</metadata_license>
  <project_license>LicenseRef-proprietary</project_license>
  <name>Quillet</name>
  <summary>Zero-knowledge password vault</summary>
  <summary xml:lang="zh-CN">零知识密码管理与离线研发工作台</summary>
  <developer_name>Quillet maintainers</developer_name>
  <update_contact>${esc(settings.MAKER_EMAIL)}</update_contact>
  <description>
    <p>Quillet keeps logins, cards, server and database accounts, SSH keys, wallets, notes and
    other secrets in one vault, encrypted on this computer with a key derived from a master
    password. Only the encrypted vault is written to disk or sent anywhere.</p>
    <ul>
      <li>Password generator, one-time codes and a security audit</li>
      <li>Quick search on a global shortcut and one-click login in the browser</li>
      <li>Sync through a cloud-drive folder or your own sync server</li>
      <li>Import, export, share links, family sharing and emergency access</li>
      <li>A market of offline tools that run inside the app</li>
    </ul>
    <p>The interface is in Chinese.</p>
  </description>
  <launchable type="desktop-id">app.quillet.Quillet.desktop</launchable>
  <icon type="stock">quillet</icon>
  <url type="homepage">${esc(site)}</url>
  <url type="bugtracker">${esc(settings.REPOSITORY_URL)}/issues</url>
  <url type="vcs-browser">${esc(settings.REPOSITORY_URL)}</url>
  <categories>
    <category>Utility</category>
    <category>Security</category>
  </categories>
  <keywords>
    <keyword>password</keyword>
    <keyword>vault</keyword>
    <keyword>totp</keyword>
  </keywords>
  <provides>
    <binary>quillet</binary>
  </provides>
  <requires>
    <display_length compare="ge">768</display_length>
  </requires>
  <supports>
    <control>pointing</control>
    <control>keyboard</control>
  </supports>
  <content_rating type="oars-1.1"/>
  <screenshots>
${screenshots.map(([file, caption, first]) => `    <screenshot${first ? ' type="default"' : ''}>
      <caption>${esc(caption)}</caption>
      <image type="source" width="1600" height="1000">${esc(`${site}/screenshots/${file}`)}</image>
    </screenshot>`).join('\n')}
  </screenshots>
  <releases>
${releases.map((r) => `    <release version="${esc(r.version)}" date="${r.date}">
      <description>
        <ul>
${r.items.map((i) => `          <li>${esc(i)}</li>`).join('\n')}
        </ul>
      </description>
    </release>`).join('\n')}
  </releases>
</component>
`;
fs.writeFileSync(out, xml);
