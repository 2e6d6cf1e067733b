#pragma once
// What the backend tells about the e-mail sequence service: its settings (never a secret, only
// whether one is stored), the events with their sequence code per language, the newest rows of
// its outbox and the answer of a test. Each is read by fromJson: an absent or null key takes the
// default, a value of the wrong JSON type throws RecordError, numbers are cut to integers.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "engine/infra/json.h"

struct WrenpostEvent {
  QString event;  // "signup": the sign-up of a new account
  bool enabled = false;
  // Language code ("*": all other languages) to sequence code, in the backend's order.
  QList<std::pair<QString, QString>> codes;

  static WrenpostEvent fromJson(const Json &row);
  // {"event", "enabled", "codes"} as "set_wrenpost_settings" takes it.
  Json toJson() const;
  QString codeFor(const QString &lang) const;
};

struct WrenpostSettings {
  QString apiUrl;
  QString dispatchUrl;
  QString tenantCode;
  bool secretSet = false;
  bool webhookSecretSet = false;
  int optoutCount = 0;
  QStringList languages;
  QList<WrenpostEvent> events;

  static WrenpostSettings fromJson(const Json &row);
};

struct WrenpostLogEntry {
  QString event;
  QString status;  // "sent", "failed", "sending"; anything else is still waiting
  int attempts = 0;
  std::optional<QString> lang;
  std::optional<QString> sequenceCode;
  std::optional<int> httpStatus;
  std::optional<QString> error;
  std::optional<QString> testEmail;

  // The row's "created_at" must be a timestamp text, though it is not kept.
  static WrenpostLogEntry fromJson(const Json &row);
};

struct WrenpostTestResult {
  bool ok = false;
  std::optional<QString> reason;
  std::optional<int> status;
  std::optional<QString> detail;
  std::optional<QString> sequenceCode;

  static WrenpostTestResult fromJson(const Json &row);
};
