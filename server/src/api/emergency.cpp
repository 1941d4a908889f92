// Emergency access: a grantor leaves a sealed snapshot for a grantee, who may open it after a
// waiting period that starts with the grantee's request, unless the grantor refuses in time.
#include "api/app.hpp"
#include "api/shapes.hpp"
#include "util/text.hpp"

namespace quillet::server::api {
namespace {

// `status` here is the one effectiveStatus gives for the caller's `now`, so it can read "approved"
// while the row still says "requested". `availableAt` counts seconds.
struct Grant {
  std::string grantorId, granteeId, status;
  std::int64_t availableAt = 0;
};

// The status as it reads now: a request whose waiting period has passed is approved.
std::string effectiveStatus(const std::string& stored, std::int64_t availableAt, bool hasAvailable,
                            std::int64_t now) {
  // Nothing writes this approval back to the row; it is worked out at each read. With availableAt
  // 173800, a request reads "requested" at 173799 and "approved" from 173800 on. The SQL in
  // listGrants repeats this rule, so the two must change together.
  if (stored == "requested" && hasAvailable && availableAt <= now) return "approved";
  return stored;
}

// Run this inside the transaction that does the write: the forUpdate() suffix is meant to hold the
// row between the status check and the UPDATE that rests on it.
Grant loadGrant(store::Connection& c, const std::string& id, const std::string& me,
                std::int64_t now) {
  auto rows = c.query(
      "SELECT grantor_id, grantee_id, status, available_at FROM emergency_grants WHERE id = $1" +
          std::string(c.forUpdate()),
      {id});
  // A stranger gets the same 404 as for an unknown id, so the answer does not tell whether a grant
  // exists. Callers still have to check which of the two parties `me` is.
  if (rows.empty() || (rows[0].text(0) != me && rows[0].text(1) != me))
    fail(404, "找不到这个紧急访问授权");
  const auto& r = rows[0];
  return {r.text(0), r.text(1), effectiveStatus(r.text(2), r.integer(3), !r.isNull(3), now),
          r.integer(3)};
}

// A grant's fields followed by stored crypto members spliced in as their exact text (never
// parsed again: they went through the body checks when they were stored).
void appendGrant(std::string& list, const json& fields,
                 std::initializer_list<std::pair<const char*, const std::string*>> stored) {
  std::string t = fields.dump();
  // Drops the closing brace so that more members can follow. Each one brings its own leading
  // comma, so `fields` must not be empty: {"id":"a"} with a stored k of {"x":1} becomes
  // {"id":"a","k":{"x":1}}.
  t.pop_back();
  for (const auto& [name, text] : stored) {
    t += ",\"";
    t += name;
    t += "\":";
    t += *text;
  }
  t += "}";
  // The list starts as "[", so a length above 1 means an element is already there and a comma is
  // due.
  if (list.size() > 1) list += ",";
  list += t;
}

Reply listGrants(Context& ctx) {
  // One instant serves both the SQL condition and effectiveStatus. With two clock readings a grant
  // could read as approved while its key and snapshot came back NULL.
  const std::int64_t now = ctx.app.clock().now();
  std::string granted = "[", received = "[";
  ctx.app.db().read([&](store::Connection& c) {
    // Own grants: everything but the snapshot (the grantor refreshes it, never reads it back).
    auto mine = c.query(
        "SELECT g.id, e.username, g.wait_days, g.status, g.available_at, g.snapshot_updated_at, "
        "g.grantor_wrapped_key FROM emergency_grants g JOIN users e ON e.id = g.grantee_id "
        "WHERE g.grantor_id = $1 ORDER BY g.created_at, g.id",
        {ctx.me().id});
    for (const auto& r : mine) {
      json g = {{"id", r.text(0)},
                {"granteeUsername", r.text(1)},
                {"grantorUsername", ctx.me().username},
                {"waitDays", r.integer(2)},
                {"status", effectiveStatus(r.text(3), r.integer(4), !r.isNull(4), now)},
                {"availableAt", r.isNull(4) ? json(nullptr) : json(r.integer(4))},
                {"snapshotUpdatedAt", isoTime(r.integer(5))}};
      // appendGrant takes pointers, so the text needs a named variable that lives until the call
      // returns.
      const std::string own = r.text(6);
      appendGrant(granted, g, {{"grantorWrappedKey", &own}});
    }
    // Grants to me: the key and the snapshot only once the access is approved.
    auto theirs = c.query(
        "SELECT g.id, o.username, g.wait_days, g.status, g.available_at, g.snapshot_updated_at, "
        "CASE WHEN g.status = 'approved' OR (g.status = 'requested' AND g.available_at <= $2) "
        "THEN g.wrapped_key END, "
        "CASE WHEN g.status = 'approved' OR (g.status = 'requested' AND g.available_at <= $2) "
        "THEN g.snapshot END, g.rejected_at "
        "FROM emergency_grants g JOIN users o ON o.id = g.grantor_id WHERE g.grantee_id = $1 "
        "ORDER BY g.created_at, g.id",
        {ctx.me().id, now});
    for (const auto& r : theirs) {
      const std::string status = effectiveStatus(r.text(3), r.integer(4), !r.isNull(4), now);
      json g = {{"id", r.text(0)},
                {"grantorUsername", r.text(1)},
                {"granteeUsername", ctx.me().username},
                {"waitDays", r.integer(2)},
                {"status", status},
                {"availableAt", r.isNull(4) ? json(nullptr) : json(r.integer(4))},
                {"snapshotUpdatedAt", isoTime(r.integer(5))},
                {"rejectedAt", r.isNull(8) ? json(nullptr) : json(isoTime(r.integer(8)))}};
      // The query already leaves the key and snapshot NULL until access is approved, so sealed
      // data does not leave the database early. Testing the columns too keeps a NULL from being
      // spliced into the JSON.
      if (status == "approved" && !r.isNull(6) && !r.isNull(7)) {
        const std::string key = r.text(6), snapshot = r.text(7);
        appendGrant(received, g, {{"wrappedKey", &key}, {"snapshot", &snapshot}});
      } else {
        appendGrant(received, g, {});
      }
    }
  });
  Reply reply;
  // Both lists were opened with "[" and are closed here. The reply goes out as raw text because
  // parsing it into `data` would lose the exact form of the stored members.
  reply.rawData = "{\"granted\":" + granted + "],\"received\":" + received + "]}";
  return reply;
}

Reply createGrant(Context& ctx) {
  const long long waitDays = ctx.body["waitDays"].get<long long>();
  if (waitDays < 1 || waitDays > 90) fail(400, "等待天数需在 1 到 90 天之间");
  // Lookups go by the normalised name, so " Anna " finds the account whose username_key is "anna".
  const std::string key =
      text::asciiLower(text::trim(ctx.body["granteeUsername"].get<std::string>()));
  const std::string wrapped = ctx.cryptoText("wrappedKey"),
                    own = ctx.cryptoText("grantorWrappedKey"),
                    snapshot = ctx.cryptoText("snapshot");
  const std::string id = newId();
  const std::int64_t nowMs = ctx.app.clock().nowMs();
  ctx.app.db().transaction([&](store::Connection& c) {
    // A disabled account answers like an unknown one.
    auto grantee = c.query("SELECT id FROM users WHERE username_key = $1 AND disabled = 0", {key});
    if (grantee.empty()) fail(404, "找不到这个用户");
    if (grantee[0].text(0) == ctx.me().id) fail(400, "不能把自己设为紧急联系人");
    // A grantor can have one grant per grantee. The insert itself decides this, so of two
    // simultaneous requests one gets zero rows and the 409, with no gap between a check and the
    // write.
    auto n = c.exec(
        "INSERT INTO emergency_grants (id, grantor_id, grantee_id, wait_days, status, "
        "available_at, "
        "wrapped_key, grantor_wrapped_key, snapshot, snapshot_updated_at, created_at) "
        "VALUES ($1, $2, $3, $4, 'idle', NULL, $5, $6, $7, $8, $8) "
        "ON CONFLICT (grantor_id, grantee_id) DO NOTHING",
        {id, ctx.me().id, grantee[0].text(0), std::int64_t(waitDays), wrapped, own, snapshot,
         nowMs});
    if (n == 0) fail(409, "你已经把这个用户设为紧急联系人了");
  });
  return answer("紧急联系人已设置", {{"id", id}});
}

Reply putSnapshot(Context& ctx) {
  const std::string snapshot = ctx.cryptoText("snapshot");
  const std::int64_t nowMs = ctx.app.clock().nowMs();
  ctx.app.db().transaction([&](store::Connection& c) {
    // loadGrant compares against available_at, which is in seconds, hence the division of the
    // millisecond clock.
    Grant g = loadGrant(c, ctx.params[0], ctx.me().id, nowMs / 1000);
    if (g.grantorId != ctx.me().id) fail(403, "只有授权人可以更新快照");
    // The grant's status does not matter here, so a snapshot can be refreshed while a request is
    // pending or approved. Both wrapped keys stay as createGrant stored them.
    c.exec("UPDATE emergency_grants SET snapshot = $2, snapshot_updated_at = $3 WHERE id = $1",
           {ctx.params[0], snapshot, nowMs});
  });
  return answer("快照已更新");
}

Reply requestAccess(Context& ctx) {
  const std::int64_t now = ctx.app.clock().now();
  ctx.app.db().transaction([&](store::Connection& c) {
    Grant g = loadGrant(c, ctx.params[0], ctx.me().id, now);
    if (g.granteeId != ctx.me().id) fail(403, "只有紧急联系人可以申请访问");
    // Requests start from "idle" alone, so asking again cannot restart or shorten a running wait.
    if (g.status != "idle") fail(409, "已经申请过紧急访问了");
    // The end of the wait is fixed now from the stored wait_days: with 7 days it is `now` + 604800
    // seconds. A new request also clears the mark of an earlier refusal.
    c.exec(
        "UPDATE emergency_grants SET status = 'requested', available_at = $2 + wait_days * 86400, "
        "rejected_at = NULL WHERE id = $1",
        {ctx.params[0], now});
  });
  return answer("已申请紧急访问");
}

// A step only the grantor may take, checked and written in one transaction.
template <typename Step>
void grantorStep(Context& ctx, const char* refusal, Step step) {
  // `step` gets the grant with its effective status and runs on the same connection as the load,
  // so what it checks still holds when it writes. A failed check throws before `step` is reached.
  const std::int64_t now = ctx.app.clock().now();
  ctx.app.db().transaction([&](store::Connection& c) {
    Grant g = loadGrant(c, ctx.params[0], ctx.me().id, now);
    if (g.grantorId != ctx.me().id) fail(403, refusal);
    step(c, g);
  });
}

Reply approveAccess(Context& ctx) {
  grantorStep(ctx, "只有授权人可以同意申请", [&](store::Connection& c, const Grant& g) {
    // Approving a second time passes and writes the same value. A request whose wait has already
    // run out also passes and gets its approval stored.
    if (g.status == "idle") fail(409, "对方还没有申请紧急访问");
    c.exec("UPDATE emergency_grants SET status = 'approved' WHERE id = $1", {ctx.params[0]});
  });
  return answer("已同意紧急访问");
}

Reply rejectAccess(Context& ctx) {
  const std::int64_t now = ctx.app.clock().now();
  grantorStep(ctx, "只有授权人可以拒绝申请", [&](store::Connection& c, const Grant& g) {
    // Any status but "idle" can be rejected, an approved one included; listGrants then stops
    // handing out the key and snapshot.
    if (g.status == "idle") fail(409, "没有待处理的紧急访问申请");
    // Back to "idle" with no date, the grantee may ask again, and requestAccess then counts the
    // full wait anew.
    c.exec(
        "UPDATE emergency_grants SET status = 'idle', available_at = NULL, rejected_at = $2 "
        "WHERE id = $1",
        {ctx.params[0], now});
  });
  return answer("已拒绝紧急访问");
}

Reply revokeGrant(Context& ctx) {
  grantorStep(ctx, "只有授权人可以撤销紧急访问", [&](store::Connection& c, const Grant&) {
    // The wrapped keys and snapshot live in this row and go with it. The pair is then free for
    // createGrant again.
    c.exec("DELETE FROM emergency_grants WHERE id = $1", {ctx.params[0]});
  });
  return answer("紧急访问已撤销");
}

}  // namespace

// The handlers read `{id}` as ctx.params[0]. Fields of kind Crypto are fetched through cryptoText,
// which keeps the text as it was sent; listGrants depends on that when it splices them back.
std::vector<Route> emergencyRoutes() {
  using K = Kind;
  return {
      bearer("GET", "/api/v1/vault/emergency", listGrants),
      bearer("POST", "/api/v1/vault/emergency", kLimitSealed,
             {{"granteeUsername", K::String},
              {"waitDays", K::Integer},
              {"wrappedKey", K::Crypto, true, shapes::wrappedKey},
              {"grantorWrappedKey", K::Crypto, true, shapes::wrappedKey},
              {"snapshot", K::Crypto, true, shapes::sealed}},
             createGrant),
      bearer("PUT", "/api/v1/vault/emergency/{id}/snapshot", kLimitSealed,
             {{"snapshot", K::Crypto, true, shapes::sealed}}, putSnapshot),
      bearer("POST", "/api/v1/vault/emergency/{id}/request", requestAccess),
      bearer("POST", "/api/v1/vault/emergency/{id}/approve", approveAccess),
      bearer("POST", "/api/v1/vault/emergency/{id}/reject", rejectAccess),
      bearer("DELETE", "/api/v1/vault/emergency/{id}", revokeGrant),
  };
}

}  // namespace quillet::server::api
