#pragma once
// Folders of the data directory that other parts of the host need.
#include <filesystem>
#include <string>

namespace quillet::store {

// The data directory: "Quillet-data" beside the program, or under $XDG_DATA_HOME when the
// program folder cannot be written. Resolved at every call (legacy folders are moved in first)
// and created when missing. Throws CommandFailure (commands/command.h), naming the folder,
// when it belongs to another user or others may write it.
std::filesystem::path data_dir();

// The folder into which attachments and the web view's downloads are saved: the XDG download
// folder, else $HOME/Downloads, else "downloads" in the data directory (created).
std::filesystem::path download_dir();

// `filename` made safe as a plain file name: reserved characters and separators become "_",
// surrounding blanks and dots go; "attachment" when nothing is left.
std::string clean_file_name(const std::string& filename);

// First free path for the cleaned `filename` in `dir`: the name itself, else "name (1).ext",
// "name (2).ext", ... up to 998. Empty path when too many files of that name exist.
std::filesystem::path next_free_path(const std::filesystem::path& dir, const std::string& filename);

}  // namespace quillet::store
