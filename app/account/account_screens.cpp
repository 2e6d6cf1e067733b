/*
 * Chooses the page class for a shell screen and hands it `parent`; the answer is null without a
 * backend, and for the shares page also without a notes repository.
 */
#include "app/account/account_screens.h"

#include "app/account/mcp_connections_screen.h"
#include "app/account/profile_screen.h"
#include "app/account/shares_screen.h"

QWidget *makeAccountScreen(ShellScreen screen, const AccountScreensDeps &deps, QWidget *parent) {
  if (!deps.backend) return nullptr;
  switch (screen) {
    case ShellScreen::profile: return new ProfileScreen(deps, parent);
    case ShellScreen::shares: return deps.notes ? new SharesScreen(deps, parent) : nullptr;
    case ShellScreen::aiConnections: return new McpConnectionsScreen(deps, parent);
    default: return nullptr;
  }
}
