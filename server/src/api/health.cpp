// Health check: the app's connection test reads `success` and `registrationOpen`.
#include <iostream>

#include "api/app.hpp"

#ifndef QUILLET_VERSION
#define QUILLET_VERSION "0"
#endif

namespace quillet::server::api {
namespace {

Reply health(Context& ctx) {
  // Healthy only when the database answers: a server that cannot reach it fails every login.
  try {
    ctx.app.db().read([](store::Connection& c) { return c.query("SELECT 1", {}); });
  } catch (const std::exception& e) {
    std::cerr << "quillet-server: health check: " << e.what() << "\n";
    fail(503, "同步服务暂时无法访问数据库，请稍后再试");
  }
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
