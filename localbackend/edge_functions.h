#pragma once
// The edge functions under /functions/v1 that the application calls: "mfa-recovery" (recovery
// codes), "record-consent" (acceptance of the legal documents), "delete-account" (the caller's own
// account), "admin-users" (user administration, administrators only) and "admin-attachments"
// (downloading and deleting orphan files, system administrators only); "mermaid-render" draws
// diagrams (`DiagramRenderer`) and answers later, when the drawing is done.
// Any other name answers 404.
#include <functional>
#include <memory>
#include <optional>

#include "localbackend/caller.h"
#include "localbackend/server_request.h"
#include "localbackend/vault_unlock.h"

namespace localbackend {

class AuthService;
class DiagramRenderer;
class ServerClock;
class SqliteDb;
class StorageService;

// A function's refusal: {"error": message}.
ServerResponse functionError(int status, const QString &message);

class EdgeFunctions {
 public:
  static constexpr int maxVersionLength = 64;
  static constexpr int maxLangLength = 16;

  EdgeFunctions(SqliteDb &db, ServerClock &clock, AuthService &auth, StorageService &storage, QByteArray vaultPepper,
                std::unique_ptr<DiagramRenderer> diagrams);
  ~EdgeFunctions();

  // `name` is the path after /functions/v1/. Answers now, or nothing when the answer goes to
  // `later` once it is ready (a diagram: the server goes on answering others meanwhile).
  std::optional<ServerResponse> handle(const QString &name, const ServerRequest &request, const Caller &caller,
                                       const std::function<void(const ServerResponse &)> &later);

 private:
  ServerResponse mfaRecovery(const Json &body, const Caller &caller);
  ServerResponse recordConsent(const Json &body, const Caller &caller);
  ServerResponse adminUsers(const Json &body, const Caller &caller);
  ServerResponse adminAttachments(const Json &body, const Caller &caller);
  // {"confirm": true}: the caller's rows in every table, their shares either way, their stored
  // objects, sessions and the account itself.
  ServerResponse deleteAccount(const Json &body, const Caller &caller);

  SqliteDb &_db;
  ServerClock &_clock;
  AuthService &_auth;
  StorageService &_storage;
  VaultUnlock _vaultUnlock;
  std::unique_ptr<DiagramRenderer> _diagrams;
};

}  // namespace localbackend
