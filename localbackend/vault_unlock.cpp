/*
 * Turns a client's 32-byte key into a peppered key with an HMAC, and limits how often a user may
 * ask. A request is checked for form first, then against two attempt counts, then recorded, and
 * only then answered. The result itself is not stored: it follows from pepper, user id and key, so
 * another pepper changes every answer.
 */
#include "localbackend/vault_unlock.h"

#include <openssl/hmac.h>

#include "localbackend/edge_functions.h"
#include "localbackend/server_clock.h"

namespace localbackend {

namespace {

const QString windowKind = QStringLiteral("vault_pin");
const QString dayKind = QStringLiteral("vault_pin_day");
constexpr int keyBytes = 32;

}  // namespace

VaultUnlock::VaultUnlock(SqliteDb &db, ServerClock &clock, QByteArray pepper)
    : _clock(clock), _attempts(db, clock), _pepper(std::move(pepper)) {}

ServerResponse VaultUnlock::lockedAnswer(int64_t waitSeconds) const {
  Json body = Json::object();
  body["error"] = "locked";
  // The wait is in seconds and the clock adds microseconds: 90 seconds become 90,000,000.
  body["locked_until"] = toStd(_clock.now().addMicros(waitSeconds * 1'000'000).toIso());
  return ServerResponse::json(429, body);
}

ServerResponse VaultUnlock::handle(const Json &body, const Caller &caller) {
  if (jsonString(body, "action") == QLatin1String("reset")) {
    // Only the short window's count is cleared; the one under dayKind stays.
    _attempts.clear(windowKind, caller.userId);
    return ServerResponse::json(200, Json{{"ok", true}});
  }
  const auto dk = body.find("dk");
  if (dk == body.end() || !dk->is_string()) return functionError(400, QStringLiteral("bad_request"));
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(dk->get<std::string>()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  // Malformed keys are refused before anything is recorded, so they use up no attempt.
  if (!decoded || decoded.decoded.size() != keyBytes) return functionError(400, QStringLiteral("bad_request"));
  if (auto wait = _attempts.waitFor(windowKind, caller.userId, attemptsPerWindow, windowSeconds)) return lockedAnswer(*wait);
  if (auto wait = _attempts.waitFor(dayKind, caller.userId, attemptsPerDay, 24 * 3600)) return lockedAnswer(*wait);
  // Recorded under both kinds before the key is computed, so each answered key counts, right PIN
  // or not.
  _attempts.record(windowKind, caller.userId);
  _attempts.record(dayKind, caller.userId);
  // Bound to the user: the same key of two users gives two different peppered keys.
  const QByteArray message = caller.userId.toUtf8() + '\0' + *decoded;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), _pepper.constData(), int(_pepper.size()), reinterpret_cast<const unsigned char *>(message.constData()),
       size_t(message.size()), out, &length);
  Json answer = Json::object();
  answer["pdk"] = QByteArray(reinterpret_cast<const char *>(out), int(length)).toBase64().toStdString();
  return ServerResponse::json(200, answer);
}

}  // namespace localbackend
