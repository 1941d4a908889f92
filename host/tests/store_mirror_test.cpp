/*
 * Drives the mirror commands by name through the fixture's ok and err helpers: picking a sync
 * folder, finding cloud drives, inspecting and watching a mirrored vault file, and writing to a
 * custom folder. Each test lays out real files under the fixture's root or home, calls a command,
 * then compares the returned JSON or the files on disk. Where a command reaches the desktop, a
 * FakeDesktop supplies the answer and records picks and events. Watching is advanced by explicit
 * mirror_watch_tick calls, so nothing here waits on a timer.
 */
#include <sys/stat.h>

#include "base/crypto.h"
#include "commands/handlers.h"
#include "fake_desktop.h"
#include "store_fixture.h"

namespace quillet::store_test {
namespace {

class StoreMirror : public StoreFixture {};

TEST_F(StoreMirror, PickSyncFolderUsesTheDesktopPicker) {
  testing_env::FakeDesktop desktop;
  // The start folder is given as a file with blanks in front. The command trims it and opens the
  // picker in the file's parent, and the picker's default answer, nothing chosen, comes back as
  // null.
  put(root / "drive" / "vault_items.json", "x");
  EXPECT_EQ(ok("pick_sync_folder",
               {{"initialDir", "  " + (root / "drive" / "vault_items.json").string()}}),
            nullptr);
  // ASSERT rather than EXPECT, because picks[0] is read next and an empty list must stop the test
  // here.
  ASSERT_EQ(desktop.picks.size(), 1u);
  EXPECT_EQ(desktop.picks[0].initial, (root / "drive").string());
  EXPECT_EQ(desktop.picks[0].title,
            "请选择网盘同步文件夹（如 OneDrive / 坚果云 / iCloud / 百度网盘 / NAS 共享目录）");

  // The picker has three outcomes: a path, no choice, or an error text. A path is trimmed at both
  // ends, so " /media/nas/share \n" is returned as "/media/nas/share".
  desktop.pick_answer = std::optional<std::string>(" /media/nas/share \n");
  EXPECT_EQ(ok("pick_sync_folder", {{"initialDir", (root / "missing").string()}}),
            "/media/nas/share");
  // A start folder that does not exist is dropped, not reported: the picker still opens, with an
  // empty initial path.
  EXPECT_EQ(desktop.picks[1].initial, "");

  desktop.pick_answer = std::unexpected(std::string("no display"));
  EXPECT_EQ(err("pick_sync_folder"), "无法打开文件夹选择器: no display");
}

TEST_F(StoreMirror, DetectsCloudDrivesInDiscoveryOrder) {
  const fs::path personal = root / "od";
  // Two variables name this folder, one padded with blanks and one ending in a slash. Both reduce
  // to the same path, so it must be listed once. The third variable is blank and adds nothing.
  fs::create_directories(personal);
  set("OneDriveConsumer", " " + personal.string() + " ");
  set("OneDrive", personal.string() + "/");
  set("OneDriveCommercial", "   ");
  fs::create_directories(home / "OneDrive - Contoso Ltd");
  fs::create_directories(home / "Nutstore Files");
  // The vault file sits in the QuilletSync subfolder here, while Nextcloud below has the older
  // file name directly in its base folder. Both places must set hasVaultFile.
  put(home / "Dropbox" / "QuilletSync" / "vault_items.json", "{}");
  put(home / "Nextcloud" / "quillet_data.json", "[]");
  fs::create_directories(home / "iCloud Photos");
  fs::create_directories(home / "Documents");
  // A drive name alone is not enough: a regular file is skipped, as is the unrelated Documents
  // folder.
  put(home / "Seafile", "a file, not a drive folder");

  json drives = ok("detect_cloud_drive_dirs");
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& d : drives) got.emplace_back(d["provider"], d["baseDir"]);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"OneDrive 个人云盘", personal.string()},
      {"坚果云", (home / "Nutstore Files").string()},
      {"Dropbox", (home / "Dropbox").string()},
      {"Nextcloud", (home / "Nextcloud").string()},
      {"OneDrive 企业云盘", (home / "OneDrive - Contoso Ltd").string()},
      {"iCloud 云盘", (home / "iCloud Photos").string()},
  };
  // Comparing whole vectors also fixes the order: the folder from the environment, then Nutstore,
  // Dropbox and Nextcloud, and last the OneDrive and iCloud folders with longer names.
  EXPECT_EQ(got, want);
  for (const auto& d : drives) {
    EXPECT_EQ(d["recommendedSyncDir"], d["baseDir"].get<std::string>() + "/QuilletSync");
    const bool has = d["baseDir"] == (home / "Dropbox").string() ||
                     d["baseDir"] == (home / "Nextcloud").string();
    EXPECT_EQ(d["hasVaultFile"], has) << d["baseDir"];
  }
  EXPECT_FALSE(fs::exists(home / "Nutstore Files" / "QuilletSync"));  // nothing is created
}

TEST_F(StoreMirror, NoProfileNoDrives) {
  unset("HOME");
  // Without a home folder the answer is an empty array, not an error.
  EXPECT_EQ(ok("detect_cloud_drive_dirs"), json::array());
}

TEST_F(StoreMirror, InspectsMirrorLocations) {
  const fs::path sync = root / "Drive" / "QuilletSync";
  ok("save_local_vault_json", {{"dataJson", "ENVELOPE"}, {"mirrorPath", sync.string()}});
  struct stat st {};
  ASSERT_EQ(stat((sync / "vault_items.json").c_str(), &st), 0);
  // Nanoseconds are cut down to whole milliseconds, not rounded: 5 s and 999999999 ns give 5999.
  // The command must truncate the same way for the equality below to hold.
  const std::uint64_t ms =
      std::uint64_t(st.st_mtim.tv_sec) * 1000 + std::uint64_t(st.st_mtim.tv_nsec / 1000000);

  json s = ok("inspect_mirror_vault_file", {{"path", " " + sync.string() + " "}});
  EXPECT_EQ(s["targetDir"], sync.string());
  EXPECT_EQ(s["vaultFile"], (sync / "vault_items.json").string());
  EXPECT_EQ(s["dirExists"], true);
  EXPECT_EQ(s["fileExists"], true);
  // "ENVELOPE" is 8 bytes, and the save adds nothing to it.
  EXPECT_EQ(s["fileSize"], 8);
  EXPECT_EQ(s["modifiedEpochMs"], ms);

  // A path ending in .json names a file, so its parent becomes targetDir. The missing file is
  // reported with zero size and time while the folder still counts as existing.
  s = ok("inspect_mirror_vault_file", {{"path", (sync / "other.json").string()}});
  EXPECT_EQ(s["targetDir"], sync.string());
  EXPECT_EQ(s["dirExists"], true);
  EXPECT_EQ(s["fileExists"], false);
  EXPECT_EQ(s["fileSize"], 0);
  EXPECT_EQ(s["modifiedEpochMs"], 0);

  // A folder with only the older file name is read through it.
  put(root / "old" / "quillet_data.json", "[]");
  EXPECT_EQ(ok("inspect_mirror_vault_file", {{"path", (root / "old").string()}})["vaultFile"],
            (root / "old" / "quillet_data.json").string());
  // Upper-case extension is a folder name.
  EXPECT_EQ(ok("inspect_mirror_vault_file", {{"path", (root / "x.JSON").string()}})["vaultFile"],
            (root / "x.JSON" / "vault_items.json").string());

  // A blank path has its own message; a missing argument yields a different error that names the
  // parameter.
  EXPECT_EQ(err("inspect_mirror_vault_file", {{"path", "   "}}), "镜像路径为空");
  EXPECT_NE(err("inspect_mirror_vault_file").find("path"), std::string::npos);
}

TEST_F(StoreMirror, InspectReportsTheContentChecksumAndTheFileIdentity) {
  const fs::path sync = root / "drive";
  ASSERT_EQ(ok("save_local_vault_json", {{"dataJson", "{\"v\":1}"}, {"mirrorPath", sync.string()}})
                .is_string(),
            true);
  json a = ok("inspect_mirror_vault_file", {{"path", sync.string()}});
  // SHA-256 of the bytes written, as the page computes it over the text it saved.
  EXPECT_EQ(a["sha256"], base::hex_encode(base::sha256("{\"v\":1}")));
  EXPECT_NE(a["fileId"], "");
  // Another program replaces the file (same size): the checksum and the identity both move.
  put(sync / "vault_items.tmp", "{\"v\":2}");
  // Both files exist until the rename, so they cannot share an inode number. Rewriting in place
  // could have kept the old identity.
  fs::rename(sync / "vault_items.tmp", sync / "vault_items.json");
  json b = ok("inspect_mirror_vault_file", {{"path", sync.string()}});
  EXPECT_EQ(b["sha256"], base::hex_encode(base::sha256("{\"v\":2}")));
  EXPECT_NE(b["fileId"], a["fileId"]);
  // No file: both empty.
  json none = ok("inspect_mirror_vault_file", {{"path", (root / "empty").string()}});
  EXPECT_EQ(none["sha256"], "");
  EXPECT_EQ(none["fileId"], "");
}

TEST_F(StoreMirror, TheWatchedMirrorFileTellsThePageWhenItChanges) {
  testing_env::FakeDesktop desktop;
  const fs::path sync = root / "watched";
  json w = ok("watch_mirror_folder", {{"path", sync.string()}});
  EXPECT_EQ(w["vaultFile"], (sync / "vault_items.json").string());
  // The watch may start before the file or its folder exists; the empty fileId is the state that
  // the first tick compares with.
  EXPECT_EQ(w["fileId"], "");
  mirror_watch_tick();
  EXPECT_TRUE(desktop.events.empty());
  // The other computer's copy arrives.
  put(sync / "vault_items.json", "one");
  mirror_watch_tick();
  ASSERT_EQ(desktop.events.size(), 1u);
  EXPECT_EQ(desktop.events[0].name, "ql-mirror-changed");
  EXPECT_EQ(desktop.events[0].payload["vaultFile"], (sync / "vault_items.json").string());
  // The event carries the same identity that an inspection returns, so the two can be compared
  // directly.
  EXPECT_EQ(desktop.events[0].payload["fileId"],
            ok("inspect_mirror_vault_file", {{"path", sync.string()}})["fileId"]);
  mirror_watch_tick();
  EXPECT_EQ(desktop.events.size(), 1u) << "an unchanged file is not reported again";
  // Replaced by a cloud client with a file of the same size.
  put(sync / "vault_items.tmp", "two");
  fs::rename(sync / "vault_items.tmp", sync / "vault_items.json");
  mirror_watch_tick();
  EXPECT_EQ(desktop.events.size(), 2u);
  // Removed, then watching stopped: nothing more is reported.
  fs::remove(sync / "vault_items.json");
  // Disappearing counts as a change too, which makes the third event.
  mirror_watch_tick();
  EXPECT_EQ(desktop.events.size(), 3u);
  // A call without a path ends the watch and returns null. The file written next would otherwise
  // raise a fourth event.
  EXPECT_EQ(ok("watch_mirror_folder", json::object()), nullptr);
  put(sync / "vault_items.json", "three");
  mirror_watch_tick();
  EXPECT_EQ(desktop.events.size(), 3u);
}

TEST_F(StoreMirror, SyncCustomFolderWritesAndMigrates) {
  fs::create_directories(root / "f");
  EXPECT_EQ(ok("sync_custom_folder", {{"path", (root / "f").string()}, {"dataJson", "D1"}}),
            "已同步写入至: " + (root / "f" / "quillet_data.json").string());
  EXPECT_EQ(slurp(root / "f" / "quillet_data.json"), "D1");

  // Naming the oldest file starts a migration in its folder: the old list moves to
  // vault_items.json, the new data goes to quillet_data.json, and the old file is gone afterwards.
  put(root / "g" / "tessik_vault.json", "[\"old\"]");
  EXPECT_EQ(ok("sync_custom_folder",
               {{"path", (root / "g" / "tessik_vault.json").string()}, {"dataJson", "D2"}}),
            "已自动迁移并同步写入至: " + (root / "g" / "quillet_data.json").string());
  EXPECT_EQ(slurp(root / "g" / "quillet_data.json"), "D2");
  EXPECT_EQ(slurp(root / "g" / "vault_items.json"), "[\"old\"]");
  EXPECT_FALSE(fs::exists(root / "g" / "tessik_vault.json"));

  // Any other .json name is kept as given, and the missing folder h is created on the way.
  EXPECT_EQ(
      ok("sync_custom_folder", {{"path", (root / "h" / "v.json").string()}, {"dataJson", "D3"}}),
      "已同步写入至: " + (root / "h" / "v.json").string());
  EXPECT_EQ(slurp(root / "h" / "v.json"), "D3");

  // A regular file stands where a folder is needed, so the write must fail. Only the start of the
  // message is compared, since the rest is the reason for the failure.
  put(root / "wall", "x");
  std::string e =
      err("sync_custom_folder", {{"path", (root / "wall" / "v.json").string()}, {"dataJson", "D"}});
  EXPECT_TRUE(starts_with(e, "写入同步文件失败: ")) << e;
}

}  // namespace
}  // namespace quillet::store_test
