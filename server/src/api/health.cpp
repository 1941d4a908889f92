// Health check: the app's connection test reads `success` and `registrationOpen`.
#include "api/app.hpp"

#ifndef QUILLET_VERSION
#define QUILLET_VERSION "0"
#endif

namespace quillet::server::api {
namespace {

Reply health(Context& ctx) {
  const bool open = ctx.app.config().registrationOpen;
  Reply r;
  r.message = "同步服务运行正常";
  r.data = {
      {"registrationOpen", open}, {"version", QUILLET_VERSION}, {"service", "quillet-server"}};
  r.topLevel = {{"registrationOpen", open}, {"version", QUILLET_VERSION}};
  return r;
}

}  // namespace

std::vector<Route> healthRoutes() {
  return {{"GET", "/api/v1/vault/health", Auth::Public, kLimitDefault, {}, health}};
}

}  // namespace quillet::server::api
