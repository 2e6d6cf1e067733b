#pragma once
// The browser's part of single sign-on against the local backend's identity provider page.
#include <QString>
#include <QUrl>

class LocalBackend;

// Opens `authorize` (its status in `pageStatus`), makes a new account at the provider for `email`,
// confirms it with the code the provider mailed, and answers where the provider sends the browser
// back (the app's return link with its code). A page opened to link an identity links it to the
// signed-in account instead.
QUrl completeProviderPage(LocalBackend &backend, const QUrl &authorize, const QString &email, int *pageStatus);
// Signs in at the provider page with the account `completeProviderPage` made for `email`, and
// answers where the provider sends the browser back.
QUrl signInAtProviderPage(const QUrl &authorize, const QString &email);
