/*
 * Serves files built into the program, or assets from a directory on disk once an override is set.
 * The override replaces the built-in assets entirely, with no fallback for a file it lacks, and
 * does not affect data_file.
 */
#include "config/embedded.h"

#include <brotli/decode.h>

#include <fstream>
#include <sstream>

namespace quillet {

// Stored paths have one extra leading character, which is skipped in the comparison. The bytes are
// returned as stored, without decompression or a copy; an unknown name gives an empty view.
std::string_view data_file(std::string_view name) {
  for (const auto& f : datafiles::files()) {
    std::string_view p(f.path);
    if (p.size() == name.size() + 1 && p.substr(1) == name)
      return {reinterpret_cast<const char*>(f.data), f.stored_size};
  }
  return {};
}

namespace {
std::string& override_dir() {
  static std::string dir;
  return dir;
}
}  // namespace

void set_asset_override_dir(std::string dir) { override_dir() = std::move(dir); }

bool has_asset(std::string_view path) {
  if (!override_dir().empty()) {
    if (!path.starts_with('/') || path.find("..") != std::string_view::npos) return false;
    return std::ifstream(override_dir() + std::string(path), std::ios::binary).good();
  }
  for (const auto& f : assets::files())
    if (path == f.path) return true;
  return false;
}

std::optional<std::string> asset(std::string_view path) {
  if (!override_dir().empty()) {
    if (!path.starts_with('/') || path.find("..") != std::string_view::npos) return std::nullopt;
    std::ifstream in(override_dir() + std::string(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  for (const auto& f : assets::files()) {
    if (path != f.path) continue;
    std::string out(f.original_size, '\0');
    // Goes in as the buffer's capacity and comes back as the bytes written; any difference from
    // the recorded size counts as failure.
    size_t out_size = out.size();
    if (BrotliDecoderDecompress(f.stored_size, f.data, &out_size,
                                reinterpret_cast<uint8_t*>(out.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        out_size != f.original_size)
      return std::nullopt;
    return out;
  }
  return std::nullopt;
}

}  // namespace quillet
