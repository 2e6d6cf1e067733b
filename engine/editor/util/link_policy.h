#pragma once
// The one rule for opening a link found in a note. Notes can come from other people (shared or
// imported), so a link's scheme decides what happens: web and mail links and the app's own note
// links open directly; any other scheme (files, scripts, custom handlers) is opened only when the
// user agrees, and never without a way to ask. Every caller that opens links from note text
// (link taps, the link menu, "open links") goes through safeLaunchUrl.
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class UrlLauncher;

enum class LaunchResult {
  opened,
  // The launcher could not open it (no handler, or the launch failed).
  failed,
  // The scheme needs consent and none was given.
  refused,
  // No link, or text that is not a link.
  invalid,
};

enum class LinkTrust { openDirectly, askFirst };

// The link of a note's text: trimmed; text without a scheme is taken as an http link. Invalid
// when the text is empty or cannot be read as a URL.
QUrl parseNoteLink(const QString &text);
// http, https, mailto and "marlowen://note/..." open directly; everything else asks first.
LinkTrust linkTrust(const QUrl &url);

// Asked before opening a link whose scheme needs consent; true opens it.
using LaunchConsent = std::function<bool(const QUrl &url)>;

LaunchResult safeLaunchUrl(const std::optional<QString> &text, UrlLauncher &launcher, const LaunchConsent &consent = {});
