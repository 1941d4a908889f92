/*
 * Runs the commands that write files for the user, each test in the directories of its fixture,
 * and then looks at the disk. Attachments go to the download folder under a cleaned name that
 * never replaces a file; exports keep the given name, replace an earlier file and refuse a name
 * that would leave the folder. Opened attachments are private copies handed to the desktop, which
 * FakeDesktop plays here. The helpers ok and err run a command and return its value or its error
 * text.
 */
#include <sys/stat.h>

#include "commands/command.h"
#include "commands/handlers.h"
#include "fake_desktop.h"
#include "store/paths.h"
#include "store_fixture.h"

namespace quillet::store_test {
namespace {

class StoreExports : public StoreFixture {};

TEST_F(StoreExports, AttachmentNamesAreCleanedAndNeverOverwrite) {
  const fs::path dl = home / "Downloads";
  put(dl / "report.pdf", "1");
  put(dl / "report (1).pdf", "2");
  struct Case {
    const char* given;
    const char* saved;
  };
  // The rows share one folder and run in order, so an earlier row can occupy a later row's name.
  // Both evil.txt paths clean to "_.._evil.txt": the leading dots go and each separator becomes an
  // underscore, so the second one gets " (1)". The number goes before the last ending, hence
  // "archive.tar (1).gz".
  const Case cases[] = {
      {"report.pdf", "report (2).pdf"},
      {"..\\..\\evil.txt", "_.._evil.txt"},
      {"../../evil.txt", "_.._evil (1).txt"},
      {"a<b>:c.txt", "a_b__c.txt"},
      {"   ", "attachment"},
      {".env", "env"},
      {"archive.tar.gz", "archive.tar.gz"},
      {"archive.tar.gz", "archive.tar (1).gz"},
      {"line\nbreak|?*\".md", "line_break____.md"},
  };
  for (const auto& c : cases) {
    // The blanks around the base64 text are accepted; it decodes to "hi".
    json p = ok("save_attachment_file", {{"filename", c.given}, {"dataBase64", " aGk= "}});
    EXPECT_EQ(p, (dl / c.saved).string()) << c.given;
    EXPECT_EQ(slurp(dl / c.saved), "hi");
  }
  EXPECT_EQ(slurp(dl / "report.pdf"), "1");
  EXPECT_EQ(slurp(dl / "report (1).pdf"), "2");
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. A failed lookup gives
// 0, which cannot equal any mode expected below.
unsigned mode_bits(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Opening an attachment: the decrypted bytes go to a private folder of their own under
// "opened" in the data directory and the default app is given that file; two opens of one
// name never meet; a failed hand-over leaves nothing; clearing (the lock) removes them all.
TEST_F(StoreExports, OpenedAttachmentsArePrivateCopiesHandedToTheDefaultApp) {
  testing_env::FakeDesktop desktop;
  // The length is given because the text starts with a NUL: 4 raw bytes and 8 characters make 12.
  const std::string bytes("\x00\x01\xff\xfe binary\n", 12);
  const std::string b64 = "AAH//iBiaW5hcnkK";
  const fs::path first =
      ok("open_attachment_file", {{"filename", "../scan.pdf"}, {"dataBase64", b64}})
          .get<std::string>();
  const fs::path second =
      ok("open_attachment_file", {{"filename", "../scan.pdf"}, {"dataBase64", "aGk="}})
          .get<std::string>();
  for (const auto& [file, content] :
       {std::pair{first, bytes}, std::pair{second, std::string("hi")}}) {
    // Two levels up is "opened", so each file lies in a folder of its own. That is how both copies
    // can be called _scan.pdf.
    EXPECT_EQ(file.parent_path().parent_path(), data() / "opened") << file;
    EXPECT_EQ(file.filename(), "_scan.pdf");
    EXPECT_EQ(slurp(file), content);
    EXPECT_EQ(mode_bits(file), 0600u);
    EXPECT_EQ(mode_bits(file.parent_path()), 0700u);
  }
  EXPECT_NE(first.parent_path(), second.parent_path());
  EXPECT_EQ(mode_bits(data() / "opened"), 0700u);
  ASSERT_EQ(desktop.opened.size(), 2u);
  EXPECT_EQ(desktop.opened[0], "file://" + first.string());

  // From here on the desktop refuses, and its message must appear inside the command's error.
  desktop.open_answer = std::unexpected(platform::LaunchError{2, "没有可以打开它的程序"});
  EXPECT_EQ(err("open_attachment_file", {{"filename", "x.bin"}, {"dataBase64", "aGk="}}),
            "无法打开附件: 没有可以打开它的程序");
  size_t folders = 0;
  // Adds 1 for each directory. The two earlier copies remain, so a total of 3 would mean the
  // refused one was left behind.
  for (const auto& e : fs::directory_iterator(data() / "opened")) folders += e.is_directory();
  EXPECT_EQ(folders, 2u) << "the refused copy is removed";
  EXPECT_TRUE(starts_with(err("open_attachment_file", {{"filename", "x"}, {"dataBase64", "aGk"}}),
                          "附件数据损坏: "));

  EXPECT_EQ(ok("clear_opened_attachments"), nullptr);
  EXPECT_FALSE(fs::exists(data() / "opened"));
  // Clearing again with nothing to remove is a success, not an error.
  EXPECT_EQ(ok("clear_opened_attachments"), nullptr);

  // A link planted in its place is removed, never what it points to.
  const fs::path elsewhere = root / "elsewhere";
  put(elsewhere / "keep.txt", "mine");
  fs::create_directory_symlink(elsewhere, data() / "opened");
  clear_opened_attachments();
  // symlink_status does not follow links. A plain exists on the path would also be false for a
  // link whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data() / "opened")));
  EXPECT_EQ(slurp(elsewhere / "keep.txt"), "mine");
}

TEST_F(StoreExports, AttachmentBytesAreWrittenExactly) {
  fs::create_directories(home / "Downloads");
  const std::string bytes("\x00\x01\xff\xfe binary\n", 12);
  const std::string b64 = "AAH//iBiaW5hcnkK";
  json p = ok("save_attachment_file", {{"filename", "blob.bin"}, {"dataBase64", b64}});
  EXPECT_EQ(slurp(p.get<std::string>()), bytes);
  // A name near the file-system limit still fits (the temporary name does not grow with it).
  const std::string long_name = std::string(250, 'n') + ".bin";
  p = ok("save_attachment_file", {{"filename", long_name}, {"dataBase64", b64}});
  EXPECT_EQ(p, (home / "Downloads" / long_name).string());
}

TEST_F(StoreExports, BadBase64FailsBeforeAnythingIsCreated) {
  // In turn: a stray character, missing padding, a blank inside, too much padding, padding in the
  // middle and leftover bits. In the last, "l" stands for 37, whose lowest two bits are 01; they
  // belong to no byte and must be zero, as they are for "k" (36).
  for (const char* bad : {"aGk=!", "aGk", "a Gk=", "aGk==", "aG=k", "aGl="}) {
    std::string e = err("save_attachment_file", {{"filename", "x.txt"}, {"dataBase64", bad}});
    EXPECT_TRUE(starts_with(e, "附件数据损坏: ")) << bad << " -> " << e;
  }
  // Decoding has to come first: even the data directory must not have been created for a refused
  // attachment.
  EXPECT_FALSE(fs::exists(data()));
  EXPECT_FALSE(fs::exists(home / "Downloads"));
}

TEST_F(StoreExports, DownloadFolderPreference) {
  // Nothing configured: "downloads" in the data directory, created.
  EXPECT_EQ(ok("get_system_download_dir"), (data() / "downloads").string());
  EXPECT_TRUE(fs::is_directory(data() / "downloads"));
  json p = ok("save_attachment_file", {{"filename", "a.txt"}, {"dataBase64", "YQ=="}});
  EXPECT_EQ(p, (data() / "downloads" / "a.txt").string());

  fs::create_directories(home / "Downloads");
  EXPECT_EQ(ok("get_system_download_dir"), (home / "Downloads").string());

  // The XDG download folder wins once it exists.
  put(home / ".config" / "user-dirs.dirs",
      "# generated\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
  // The configured folder does not exist yet, so Downloads is still the answer.
  EXPECT_EQ(ok("get_system_download_dir"), (home / "Downloads").string());
  fs::create_directories(home / "下载");
  EXPECT_EQ(ok("get_system_download_dir"), (home / "下载").string());
  EXPECT_EQ(store::download_dir(), home / "下载");
}

TEST_F(StoreExports, TooManyFilesOfOneName) {
  const fs::path dl = home / "Downloads";
  put(dl / "n.txt", "");
  // With n.txt itself this fills 999 names, up to "n (998).txt", and the search then gives up
  // instead of trying 999.
  for (int i = 1; i <= 998; ++i) put(dl / ("n (" + std::to_string(i) + ").txt"), "");
  EXPECT_EQ(err("save_attachment_file", {{"filename", "n.txt"}, {"dataBase64", "YQ=="}}),
            "下载文件夹里同名文件太多");
  // An empty path is the sign for "no free name", so callers must test for it before writing.
  EXPECT_TRUE(store::next_free_path(dl, "n.txt").empty());
  EXPECT_EQ(store::next_free_path(dl, "m.txt"), dl / "m.txt");
}

TEST_F(StoreExports, ExportFileIsWrittenAndReplaced) {
  EXPECT_EQ(
      ok("save_vault_export_file", {{"filename", "quillet-2026-12-13.csv"}, {"content", "a,b"}}),
      (data() / "exports" / "quillet-2026-12-13.csv").string());
  // A blank targetDir counts as not given, so this hits the same file as before and replaces it.
  ok("save_vault_export_file",
     {{"filename", "quillet-2026-12-13.csv"}, {"content", "c,d"}, {"targetDir", "  "}});
  EXPECT_EQ(slurp(data() / "exports" / "quillet-2026-12-13.csv"), "c,d");
  EXPECT_EQ(
      ok("save_vault_export_file",
         {{"filename", "备份.qlvault"}, {"content", "{}"}, {"targetDir", (root / "usb").string()}}),
      (root / "usb" / "备份.qlvault").string());
  EXPECT_EQ(slurp(root / "usb" / "备份.qlvault"), "{}");
}

TEST_F(StoreExports, ExportNameCannotLeaveTheFolder) {
  fs::create_directories(root / "usb");
  // Such names are refused outright, where attachment names would be cleaned. The backslash is
  // refused too, although Linux allows it in a file name.
  for (const char* bad : {"../escape.csv", "..", "sub/x.csv", "..\\x.csv", "a\nb.csv", "", "   "}) {
    std::string e =
        err("save_vault_export_file",
            {{"filename", bad}, {"content", "x"}, {"targetDir", (root / "usb").string()}});
    EXPECT_TRUE(starts_with(e, "导出文件写入失败: ")) << bad;
  }
  EXPECT_TRUE(fs::is_empty(root / "usb"));
  EXPECT_FALSE(fs::exists(root / "escape.csv"));
  // A regular file stands where the target folder should be, so the name is fine and the failure
  // comes from the file system.
  put(root / "wall", "x");
  std::string e =
      err("save_vault_export_file",
          {{"filename", "a.csv"}, {"content", "x"}, {"targetDir", (root / "wall").string()}});
  EXPECT_TRUE(starts_with(e, "导出文件写入失败: ")) << e;
}

}  // namespace
}  // namespace quillet::store_test
