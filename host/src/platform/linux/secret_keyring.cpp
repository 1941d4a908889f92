/*
 * Reads and writes a single secret through libsecret, with a time limit on each operation. Both
 * operations wrap the blocking libsecret call in a closure and pass it to with_timeout, which runs
 * it on a detached thread. Worker and caller meet only in a shared, mutex-guarded state, where the
 * answer is left for whichever of them is still there.
 */
#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/crypto.h"
#include "platform/keyring.h"

namespace quillet::platform {
namespace {

// Runs `call` (which may block in D-Bus) on a worker thread with a cancellable; after `limit`
// the call is cancelled and the caller gets TimedOut. The worker keeps its own copies of
// everything it uses, as it may outlive the caller.
KeyringAnswer with_timeout(std::function<KeyringAnswer(GCancellable*)> call,
                           std::chrono::milliseconds limit) {
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    KeyringAnswer value;
    GCancellable* cancel = g_cancellable_new();
    ~State() { g_object_unref(cancel); }
  };
  auto st = std::make_shared<State>();
  std::thread([st, call = std::move(call)] {
    // Runs without the mutex: wait_for must take it again before it can report the timeout, so
    // holding it here would stretch the limit to the length of the call.
    KeyringAnswer value = call(st->cancel);
    std::lock_guard lock(st->m);
    st->value = std::move(value);
    st->done = true;
    st->cv.notify_all();
  }).detach();
  std::unique_lock lock(st->m);
  if (!st->cv.wait_for(lock, limit, [&] { return st->done; })) {
    g_cancellable_cancel(st->cancel);
    return {};
  }
  return std::move(st->value);
}

// The schema keeps a pointer into name, so name must outlive it; both callers pass the string
// captured by their closure.
SecretSchema schema_for(const std::string& name) {
  return {name.c_str(),
          SECRET_SCHEMA_NONE,
          {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
}

}  // namespace

KeyringAnswer keyring_lookup(const std::string& schema, const std::string& purpose,
                             std::chrono::milliseconds limit) {
  return with_timeout(
      [schema, purpose](GCancellable* cancel) {
        const SecretSchema s = schema_for(schema);
        KeyringAnswer a;
        GError* error = nullptr;
        gchar* found =
            secret_password_lookup_sync(&s, cancel, &error, "purpose", purpose.c_str(), nullptr);
        // libsecret also returns null when no item matches, so only the error tells a failure from
        // a missing entry.
        if (error) {
          a.status = KeyringStatus::Failed;
          a.error = error->message;
          g_clear_error(&error);
        } else if (!found) {
          a.status = KeyringStatus::Missing;
        } else {
          a.status = KeyringStatus::Found;
          a.secret = found;
        }
        if (found) secret_password_free(found);
        return a;
      },
      limit);
}

KeyringAnswer keyring_store(const std::string& schema, const std::string& purpose,
                            const std::string& label, const std::string& secret,
                            std::chrono::milliseconds limit) {
  // The init-capture makes a non-const string; a plain capture of the const reference would stay
  // const even in a mutable lambda, and wipe could not overwrite it.
  return with_timeout(
      [schema, purpose, label, secret = std::string(secret)](GCancellable* cancel) mutable {
        const SecretSchema s = schema_for(schema);
        KeyringAnswer a;
        GError* error = nullptr;
        const bool ok =
            secret_password_store_sync(&s, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                       cancel, &error, "purpose", purpose.c_str(), nullptr);
        base::wipe(secret);
        if (error) {
          a.error = error->message;
          g_clear_error(&error);
        }
        // Found doubles as the success status of a store.
        a.status = ok ? KeyringStatus::Found : KeyringStatus::Failed;
        return a;
      },
      limit);
}

}  // namespace quillet::platform
