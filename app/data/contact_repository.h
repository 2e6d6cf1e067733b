#pragma once
// The contact form's backend side: sending one message through the edge function
// "contact-submit", and the request body it takes; and the administrators' delivery settings, the
// one row of "contact_config".
#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

#include "app/data/contact_config.h"
#include "engine/infra/json.h"

class BackendClient;

// A submission refused for the daily limit of messages.
class ContactRateLimitException : public std::runtime_error {
 public:
  explicit ContactRateLimitException(int maxPerDay)
      : std::runtime_error("contact-submit: daily limit"), maxPerDay(maxPerDay) {}
  int maxPerDay;
};

// A save of the settings that changed no row: there is none, or the backend refused the update
// (which looks the same).
class ContactConfigNotSaved : public std::runtime_error {
 public:
  ContactConfigNotSaved() : std::runtime_error("contact_config: no row was updated") {}
};

struct ContactAttachment {
  QString name;
  QString mime;
  QByteArray data;
};

struct ContactSubmission {
  QString type;
  QString subject;
  QString body;
  Json details = Json::object();
  Json detailsDisplay = Json::array();
  Json context = Json::object();
  bool allowContact = false;
  std::optional<ContactAttachment> attachment;
};

// The request body: keys in the order the function reads them; "context" gains "type";
// "attachment" only when there is one.
Json contactRequestBody(const ContactSubmission &submission);

// The technical context that travels with a message from the main menu.
Json contactContext(const QString &language, const std::optional<QString> &userId);

// The MIME type the form sends for a file name.
QString contactMimeFor(const QString &fileName);

class ContactRepository {
 public:
  explicit ContactRepository(BackendClient &client) : _client(client) {}

  // Completes on a success status; 429 throws ContactRateLimitException, any other status a
  // runtime_error "contact-submit (<status>): <error>".
  QCoro::Task<> submit(ContactSubmission submission);

  // The settings row, its documented columns only. The password is never asked for (the secret
  // stays on the backend), so the record says no password is known; a save with the field left
  // empty keeps whatever the backend stores.
  QCoro::Task<ContactConfig> fetchConfig();
  // Writes the settings and `newPassword` when one is given and not empty (otherwise the stored
  // password stays); throws ContactConfigNotSaved when no row was updated.
  QCoro::Task<> saveConfig(ContactConfig config, std::optional<QString> newPassword);

 private:
  BackendClient &_client;
};
