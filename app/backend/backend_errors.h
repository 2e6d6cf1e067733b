#pragma once
// Failures of the backend client. Each kind keeps the server's message apart from its full text
// form: screens show the message, logs and the offline detection read the text form.
#include <QString>
#include <stdexcept>

#include "engine/infra/json.h"

class BackendError : public std::runtime_error {
 public:
  BackendError(const QString &textForm, const QString &message)
      : std::runtime_error(textForm.toStdString()), _message(message) {}
  // The server's (or transport's) own message, untrimmed.
  const QString &message() const { return _message; }
  QString textForm() const { return QString::fromStdString(what()); }

 private:
  QString _message;
};

// No HTTP answer at all: refused, reset, closed, name lookup failed, timed out. The text form
// names the failure in words that the connectivity check recognises.
class NetworkError : public BackendError {
 public:
  enum class Kind { refused, closed, reset, hostLookup, unreachable, timedOut, other };
  NetworkError(Kind kind, const QString &detail);
  Kind kind() const { return _kind; }

 private:
  Kind _kind;
};

// An error answer of the data API (tables and remote procedures).
class DataApiError : public BackendError {
 public:
  DataApiError(int status, const QString &message, const QString &code = {}, const QString &details = {},
               const QString &hint = {});
  int status() const { return _status; }
  const QString &code() const { return _code; }
  const QString &details() const { return _details; }
  const QString &hint() const { return _hint; }

 private:
  int _status;
  QString _code, _details, _hint;
};

class StorageError : public BackendError {
 public:
  StorageError(int status, const QString &message, const QString &error = {});
  int status() const { return _status; }
  const QString &error() const { return _error; }

 private:
  int _status;
  QString _error;
};

// Authentication failures, also "nobody is signed in" (status 0, code "session_missing").
class AuthError : public BackendError {
 public:
  AuthError(int status, const QString &message, const QString &code = {});
  int status() const { return _status; }
  const QString &code() const { return _code; }
  static AuthError sessionMissing();

 private:
  int _status;
  QString _code;
};

// An edge function answered with a status outside 200..299; `details` is its decoded reply.
class FunctionError : public BackendError {
 public:
  FunctionError(int status, const Json &details);
  int status() const { return _status; }
  const Json &details() const { return _details; }

 private:
  int _status;
  Json _details;
};
