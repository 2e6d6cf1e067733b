#pragma once
// What every sign-in screen is given: the backend client, the preference store, the clock, the
// root view's chrome, the navigator the screens push onto, and how links leave the app.
#include <QString>
#include <QUrl>
#include <functional>

#include "app/widgets/app_chrome.h"

class AuthNavigator;
class BackendClient;
class Clock;
class KeyValueStore;

struct AuthScreenContext {
  BackendClient *backend = nullptr;
  KeyValueStore *store = nullptr;
  Clock *clock = nullptr;
  AppChrome chrome;
  AuthNavigator *navigator = nullptr;
  // Opens an address in the system browser; answers false when it could not.
  std::function<bool(const QUrl &)> openUrl;
  // Base address of the website with the legal pages.
  QString legalBaseUrl;
  // The app's callback link of single sign-on: "<scheme>://login-callback".
  QString callbackUrl;
};
