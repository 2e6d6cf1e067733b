#pragma once
// The account pages the home window pushes (profile, shares, AI connections) and what they are
// given: the backend client, the user's notes repository, the store's owner and the window's
// dialogs for messages, questions and further pages.
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "app/widgets/shell_dialog_service.h"

class AppSettings;
class BackendClient;
class KeyValueStore;
class McpConnectionProvider;
class NotesRepo;
class QWidget;
class RepositoryFactory;

struct AccountScreensDeps {
  BackendClient *backend = nullptr;
  RepositoryFactory *repositories = nullptr;
  std::shared_ptr<NotesRepo> notes;
  AppSettings *settings = nullptr;
  KeyValueStore *store = nullptr;
  McpConnectionProvider *mcp = nullptr;
  // The window's messages, questions and pushed pages; may go before a page does.
  std::function<ShellDialogService *()> dialogs;
  // Opens an address in the system browser; false when it could not.
  std::function<bool(const QUrl &)> openUrl;
  // Told when a page has read the user's profile afresh: the window then reads its own copy (the
  // role decides the administration menu) again.
  std::function<void()> profileRefreshed;
  // "<scheme>://login-callback".
  QString callbackUrl;
};

// The page for `screen` (profile, shares, aiConnections), or null for any other screen.
QWidget *makeAccountScreen(ShellScreen screen, const AccountScreensDeps &deps, QWidget *parent);
