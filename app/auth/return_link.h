#pragma once
// Links that the desktop hands to the app ("<scheme>://login-callback?code=…"). A link is outside
// input: only the return of a single sign-on that this app started and still waits for is acted
// on, once; anything else changes nothing and leaves a log line.
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

class AuthClient;

enum class ReturnLinkKind {
  signInReturn,   // completes the waiting single sign-on
  notOurs,        // another scheme, host, path, or extra parts
  incomplete,     // the callback without a code or an error
  nothingWaiting  // no single sign-on of this app waits for a return
};

// Which kind `link` is, for the app's `scheme`, given whether a sign-in waits.
ReturnLinkKind classifyReturnLink(const QUrl &link, const QString &scheme, bool signInWaiting);

// Acts on `link`: a sign-in return is exchanged for a session (the sign-in gate follows the
// session); every other kind is only logged. Never throws: a refused exchange is logged.
QCoro::Task<ReturnLinkKind> followReturnLink(QUrl link, QString scheme, AuthClient &auth);
