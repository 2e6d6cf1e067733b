#pragma once
// The e-mail sequence service's side of the backend. The configuration (service address,
// workspace code, the two secrets sealed by the data folder's `SecretBox`, the sequence code per
// event and language) sits in a table of its own that no data API request reaches: only the
// procedures "wrenpost_settings" (never a secret, only whether one is set) and
// "set_wrenpost_settings" (a null secret keeps the stored one) read and change it, for system
// administrators. Start signals wait in "wrenpost_outbox"; "wrenpost-dispatch" delivers them, and
// sends test signals, into the local mail outbox: nothing reaches the outside service, and every
// answer and log line says so.
#include <QStringList>

#include "engine/infra/json.h"
#include "localbackend/caller.h"
#include "localbackend/server_request.h"

namespace localbackend {

class Outbox;
class SecretBox;
class ServerClock;
class SqliteDb;

class WrenpostService {
 public:
  // The events that start a sequence, and the languages a code can be set for ("*": all others).
  static const QStringList events;
  static const QStringList languages;
  // What every delivery answer and log line says about where the signal went.
  static const char *const localNote;

  WrenpostService(SqliteDb &db, ServerClock &clock, Outbox &outbox, const SecretBox &box);

  // "wrenpost_settings". Throws DataError for anyone but a system administrator.
  Json settings(const Caller &caller);
  // "set_wrenpost_settings" with "p_api_url", "p_dispatch_url", "p_tenant_code", "p_secret",
  // "p_webhook_secret" and "p_events". Throws DataError.
  Json saveSettings(const Json &params, const Caller &caller);
  // The edge function "wrenpost-dispatch": {"action": "process" | "test-send" | "test-connection"}.
  ServerResponse dispatch(const ServerRequest &request, const Caller &caller);
  // Queues the start signal of `event` for a user, when the event is active and the address has
  // not unsubscribed.
  void enqueue(const QString &event, const QString &userId, const QString &email, const QString &lang);

 private:
  Json storedEvents();
  bool secretSet();
  // The sequence code of `event` for `lang`: its own code, else with `fallback` the code of "*".
  QString sequenceCode(const QString &event, const QString &lang, bool fallback);
  // Writes the start signal into the local mail outbox.
  void record(const QString &email, const QString &event, const QString &lang, const QString &code, bool test);
  int processQueue();

  SqliteDb &_db;
  ServerClock &_clock;
  Outbox &_outbox;
  const SecretBox &_box;
};

}  // namespace localbackend
