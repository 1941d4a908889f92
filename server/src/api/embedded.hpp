/*
 * Hands out a list of named byte blobs as non-owning views.
 */
#pragma once
#include <span>
#include <string_view>

namespace quillet::server::embedded {

struct File {
  std::string_view name;  // e.g. "share.html"
  std::string_view bytes;
};
std::span<const File> files();

}  // namespace quillet::server::embedded
