/*
 * Builds the two texts that each backend failure carries: the bare message, and a text form with
 * the error's name and, for answered requests, its status and codes. The constructors compose both
 * before handing them to BackendError, which keeps the text form as what(). The parts also stay
 * available as separate fields, so callers need not parse the text.
 */
#include "app/backend/backend_errors.h"

#include <QStringList>

namespace {

// `detail` follows after a colon, as in "Failed host lookup: backend.example"; when it is empty
// the words stand alone, without a colon. These words end up in the text form that the
// connectivity check reads, so rewording them can change what it recognises.
QString networkText(NetworkError::Kind kind, const QString &detail) {
  QString words;
  switch (kind) {
    case NetworkError::Kind::refused: words = QStringLiteral("Connection refused"); break;
    case NetworkError::Kind::closed: words = QStringLiteral("Connection closed before full body was received"); break;
    case NetworkError::Kind::reset: words = QStringLiteral("Connection reset by peer"); break;
    case NetworkError::Kind::hostLookup: words = QStringLiteral("Failed host lookup"); break;
    case NetworkError::Kind::unreachable: words = QStringLiteral("Network is unreachable"); break;
    case NetworkError::Kind::timedOut: words = QStringLiteral("Request timed out"); break;
    case NetworkError::Kind::other: words = QStringLiteral("Request failed"); break;
  }
  return detail.isEmpty() ? words : words + QStringLiteral(": ") + detail;
}

// Kind "AuthError", parts "status: 400" and "code: x" and message "No" give "AuthError(status:
// 400, code: x): No".
QString withParts(const QString &kind, const QStringList &parts, const QString &message) {
  return kind + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QStringLiteral("): ") + message;
}

}  // namespace

NetworkError::NetworkError(Kind kind, const QString &detail)
    : BackendError(QStringLiteral("NetworkError: ") + networkText(kind, detail), networkText(kind, detail)),
      _kind(kind) {}

// The lambda runs at once, while the base class is being built. The members do not exist yet at
// that point, so it must read the parameters and not the fields.
DataApiError::DataApiError(int status, const QString &message, const QString &code, const QString &details,
                           const QString &hint)
    : BackendError(
          [&] {
            // The status is listed even when it is 0, the value used for a request rejected before
            // it was sent; the other parts appear only when filled.
            QStringList parts{QStringLiteral("status: %1").arg(status)};
            if (!code.isEmpty()) parts << QStringLiteral("code: ") + code;
            if (!details.isEmpty()) parts << QStringLiteral("details: ") + details;
            if (!hint.isEmpty()) parts << QStringLiteral("hint: ") + hint;
            return withParts(QStringLiteral("DataApiError"), parts, message);
          }(),
          message),
      _status(status), _code(code), _details(details), _hint(hint) {}

StorageError::StorageError(int status, const QString &message, const QString &error)
    : BackendError(withParts(QStringLiteral("StorageError"),
                             error.isEmpty() ? QStringList{QStringLiteral("status: %1").arg(status)}
                                             : QStringList{QStringLiteral("status: %1").arg(status),
                                                           QStringLiteral("error: ") + error},
                             message),
                   message),
      _status(status), _error(error) {}

AuthError::AuthError(int status, const QString &message, const QString &code)
    : BackendError(withParts(QStringLiteral("AuthError"),
                             code.isEmpty() ? QStringList{QStringLiteral("status: %1").arg(status)}
                                            : QStringList{QStringLiteral("status: %1").arg(status),
                                                          QStringLiteral("code: ") + code},
                             message),
                   message),
      _status(status), _code(code) {}

// Status 0 marks that no server answered; callers can tell this case by its code.
AuthError AuthError::sessionMissing() {
  return AuthError(0, QStringLiteral("Not signed in"), QStringLiteral("session_missing"));
}

// A reply that is a JSON string is shown as its plain text, without the quotes that jsonText would
// add; any other reply is shown as JSON text.
FunctionError::FunctionError(int status, const Json &details)
    : BackendError(QStringLiteral("FunctionError(status: %1): ").arg(status) +
                       fromStd(details.is_string() ? details.get<std::string>() : jsonText(details)),
                   fromStd(details.is_string() ? details.get<std::string>() : jsonText(details))),
      _status(status), _details(details) {}
