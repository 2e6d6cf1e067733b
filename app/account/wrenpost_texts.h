#pragma once
// The texts the e-mail sequence service's page shows for an event, a test answer and an outbox row.
#include <QString>

class AppLocalizations;
struct WrenpostLogEntry;
struct WrenpostTestResult;

// "signup" reads as the sign-up label; any other key as it is.
QString wrenpostEventLabel(const AppLocalizations &t, const QString &event);
// The message of a connection test, with "(HTTP n — detail)" when it failed and has either.
QString wrenpostConnectionMessage(const AppLocalizations &t, const WrenpostTestResult &result);
// The message of a test send.
QString wrenpostTestSendMessage(const AppLocalizations &t, const WrenpostTestResult &result);
// An outbox row's two lines: event · LANG · test, and status · code · HTTP n · n× · error.
QString wrenpostLogTitle(const AppLocalizations &t, const WrenpostLogEntry &entry);
QString wrenpostLogDetail(const AppLocalizations &t, const WrenpostLogEntry &entry);
