/*
 * Applies the fallbacks for hooks that the editor left unset, so block views can call these
 * helpers without testing the hooks themselves.
 */
#include "engine/editor/block_component/base_component/block_view_context.h"

#include <QGuiApplication>
#include <QTimer>

#include "engine/editor/util/link_policy.h"
#include "engine/infra/clock.h"

void BlockViewContext::runAfterNextFrame(std::function<void()> callback) const {
  if (addPostLayoutCallback) {
    addPostLayoutCallback(std::move(callback));
    return;
  }
  // The zero-delay timer runs the callback from a later turn of the event loop, never inside this
  // call, so callers can finish their current work first.
  QTimer::singleShot(0, [callback = std::move(callback)] { callback(); });
}

bool BlockViewContext::launchUrl(const QUrl &url) const {
  if (editorLaunchUrl) return editorLaunchUrl(url);
  if (!urlLauncher) return false;
  return safeLaunchUrl(url.toString(), *urlLauncher) == LaunchResult::opened;
}

Qt::KeyboardModifiers BlockViewContext::heldModifiers() const {
  return keyboardModifiers ? keyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
}

Clock &BlockViewContext::clockOrSystem() const { return clock ? *clock : Clock::system(); }
