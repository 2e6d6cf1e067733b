#pragma once
// The contact form's delivery settings as the backend's "contact_config" row reports them. It
// never holds the SMTP password: only whether one is stored.
#include <QString>

#include "engine/infra/json.h"

struct ContactConfig {
  QString smtpHost;
  int smtpPort = 587;
  QString smtpUser;
  bool smtpSecure = true;
  QString toAddress;
  QString fromAddress;
  int maxPerDay = 5;
  bool hasPassword = false;

  // Absent or null keys take the defaults; the addresses default to `contactAddress` (the
  // product's contact address). A value of the wrong JSON type throws RecordError.
  static ContactConfig fromJson(const Json &row, const QString &contactAddress);
};
