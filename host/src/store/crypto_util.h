#pragma once
// The host's encryption helpers (item store, session file) live in quillet_base.
#include "base/crypto.h"

namespace quillet::store {

using base::aes_gcm_decrypt;
using base::aes_gcm_encrypt;
using base::base64_decode;
using base::base64_encode;
using base::pbkdf2_sha256;
using base::random_bytes;
using base::wipe;

}  // namespace quillet::store
