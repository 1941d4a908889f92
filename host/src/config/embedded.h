#pragma once
// Files compiled into the executable: the page assets (Brotli-compressed) and the shared
// data files under data/ (raw).
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet {

struct EmbeddedFile {
  const char* path;           // "/index.html"
  const unsigned char* data;  // stored bytes
  std::size_t stored_size;    // bytes in `data`
  std::size_t original_size;  // size once decompressed
};

namespace assets {
std::span<const EmbeddedFile> files();  // Brotli-compressed
}
namespace datafiles {
std::span<const EmbeddedFile> files();  // raw, keyed "/demo_items.json" etc.
}

// Text of a data/ file ("demo_items.json"); empty view when there is no such file.
std::string_view data_file(std::string_view name);

// Decompressed asset for a served path ("/index.html"); nullopt when the path is not an asset.
std::optional<std::string> asset(std::string_view path);

// Whether `path` is served, without decompressing it.
bool has_asset(std::string_view path);

// Test builds only: serve assets from this folder instead of the compiled-in copy, so page work
// can be tried without relinking the program. Empty = compiled-in.
void set_asset_override_dir(std::string dir);

}  // namespace quillet
