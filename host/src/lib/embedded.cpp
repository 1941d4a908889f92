/*
 * Finds entries in two file tables by linear search: data files come back as views of the stored
 * bytes, assets as Brotli-decompressed copies.
 */
#include "lib/embedded.h"

#include <brotli/decode.h>

namespace quillet {

std::string_view data_file(std::string_view name) {
  for (const auto& f : datafiles::files()) {
    std::string_view p(f.path);
    // Stored paths carry one extra leading character: "a.txt" (5) matches "/a.txt" (6), and that
    // first character is not compared.
    if (p.size() == name.size() + 1 && p.substr(1) == name)
      return {reinterpret_cast<const char*>(f.data), f.stored_size};
  }
  return {};
}

std::optional<std::string> asset(std::string_view path) {
  for (const auto& f : assets::files()) {
    if (path != f.path) continue;
    std::string out(f.original_size, '\0');
    size_t out_size = out.size();
    if (BrotliDecoderDecompress(f.stored_size, f.data, &out_size,
                                reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        out_size != f.original_size)
      return std::nullopt;
    return out;
  }
  return std::nullopt;
}

}  // namespace quillet
