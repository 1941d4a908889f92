#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/https.h"

namespace quillet::platform {
namespace {

using Outcome = CertificateCheck::Outcome;

template <typename T>
struct Unref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref<T>>;

std::string take_message(GError*& err) {
  std::string text = err ? err->message : "";
  g_clear_error(&err);
  return text;
}

// What the handshake saw: the first rejection decides, the certificate is kept for a second
// opinion against QUILLET_CA_FILE.
struct Seen {
  GTlsCertificateFlags errors = GTlsCertificateFlags(0);
  Ref<GTlsCertificate> peer;
};

gboolean on_accept_certificate(GTlsConnection*, GTlsCertificate* peer, GTlsCertificateFlags errors,
                               gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  seen->errors = errors;
  seen->peer.reset(G_TLS_CERTIFICATE(g_object_ref(peer)));
  return FALSE;  // a certificate the system does not trust is never accepted here
}

Outcome outcome_of(GTlsCertificateFlags f) {
  if (f & G_TLS_CERTIFICATE_UNKNOWN_CA) return Outcome::Untrusted;
  if (f & G_TLS_CERTIFICATE_BAD_IDENTITY) return Outcome::WrongName;
  if (f & G_TLS_CERTIFICATE_EXPIRED) return Outcome::Expired;
  if (f & G_TLS_CERTIFICATE_NOT_ACTIVATED) return Outcome::NotYetValid;
  if (f & G_TLS_CERTIFICATE_REVOKED) return Outcome::Revoked;
  return Outcome::Invalid;
}

CertificateCheck check_blocking(const std::string& host, int port, int timeout_seconds) {
  CertificateCheck out;
  GError* err = nullptr;
  Ref<GSocketClient> client(g_socket_client_new());
  g_socket_client_set_timeout(client.get(), static_cast<guint>(timeout_seconds));
  Ref<GSocketConnection> conn(g_socket_client_connect_to_host(
      client.get(), host.c_str(), static_cast<guint16>(port), nullptr, &err));
  if (!conn) {
    out.detail = take_message(err);
    return out;
  }
  Ref<GSocketConnectable> identity(g_network_address_new(host.c_str(), static_cast<guint16>(port)));
  Ref<GIOStream> tls(g_tls_client_connection_new(G_IO_STREAM(conn.get()), identity.get(), &err));
  if (!tls) {
    out.outcome = Outcome::NotTls;
    out.detail = take_message(err);
    return out;
  }
  Seen seen;
  g_signal_connect(tls.get(), "accept-certificate", G_CALLBACK(on_accept_certificate), &seen);
  const bool shook = g_tls_connection_handshake(G_TLS_CONNECTION(tls.get()), nullptr, &err);
  const std::string said = take_message(err);
  g_io_stream_close(tls.get(), nullptr, nullptr);
  if (shook) {
    out.outcome = Outcome::Trusted;
    return out;
  }
  out.detail = said;
  if (!seen.peer) {
    out.outcome = Outcome::NotTls;
    return out;
  }
  GTlsCertificateFlags flags = seen.errors;
  // Only a certificate the system does not know the issuer of gets a second opinion, and that
  // opinion is a full check (issuer, dates, name) against the one named CA.
  const char* ca = std::getenv("QUILLET_CA_FILE");
  if ((flags & G_TLS_CERTIFICATE_UNKNOWN_CA) && ca && ca[0]) {
    Ref<GTlsDatabase> extra(g_tls_file_database_new(ca, &err));
    if (extra) {
      GTlsCertificateFlags again = g_tls_database_verify_chain(
          extra.get(), seen.peer.get(), G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity.get(),
          nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &err);
      if (err)
        out.detail = take_message(err);
      else
        flags = again;
    } else {
      out.detail = "QUILLET_CA_FILE: " + take_message(err);
    }
  }
  if (flags == 0) {
    gchar* pem = nullptr;
    g_object_get(seen.peer.get(), "certificate-pem", &pem, nullptr);
    out.outcome = Outcome::TrustedByExtraCa;
    out.certificate_pem = pem ? pem : "";
    g_free(pem);
    return out;
  }
  out.outcome = outcome_of(flags);
  return out;
}

}  // namespace

// Commands run on the main thread: the handshake runs beside it while the main loop goes on
// (the window keeps drawing; further commands wait in the queue, as behind a modal dialog).
CertificateCheck check_server_certificate(const std::string& host, int port, int timeout_seconds) {
  CertificateCheck out;
  std::atomic<bool> done{false};
  GMainContext* context = g_main_context_default();
  std::thread worker([&] {
    out = check_blocking(host, port, timeout_seconds);
    done.store(true);
    g_main_context_wakeup(context);
  });
  while (!done.load()) g_main_context_iteration(context, TRUE);
  worker.join();
  return out;
}

}  // namespace quillet::platform
