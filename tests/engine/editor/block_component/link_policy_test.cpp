/*
 * Checks which links may be opened and what the caller is told. Each row passes a text, a preset
 * consent answer and a fake launcher through safeLaunchUrl(), then compares the result with the
 * addresses the launcher was asked to open. The result alone is not enough, since a launch can be
 * tried and still fail.
 */
#include <gtest/gtest.h>

#include "engine/editor/util/link_policy.h"
#include "tests/engine/editor/block_component/block_harness.h"

// Blanks around the text are trimmed and a missing scheme becomes http. The web, mailto and note
// rows open although consent is false, so they do not depend on it. The two smb rows differ only
// in the answer, which turns refused into opened. Blank or absent text is invalid and never
// reaches the launcher.
TEST(LinkPolicy, SchemesAndResults) {
  struct Case {
    std::optional<QString> text;
    bool consent;
    bool handlerExists;
    bool launchSucceeds;
    LaunchResult expected;
    const char *opened;
  };
  const Case cases[] = {
      {QStringLiteral("https://example.org/a"), false, true, true, LaunchResult::opened, "https://example.org/a"},
      {QStringLiteral("  example.org/page "), false, true, true, LaunchResult::opened, "http://example.org/page"},
      {QStringLiteral("mailto:someone@example.org"), false, true, true, LaunchResult::opened, "mailto:someone@example.org"},
      {QStringLiteral("marlowen://note/abc123"), false, true, true, LaunchResult::opened, "marlowen://note/abc123"},
      {QStringLiteral("marlowen://settings/reset"), false, true, true, LaunchResult::refused, nullptr},
      {QStringLiteral("file:///etc/passwd"), false, true, true, LaunchResult::refused, nullptr},
      {QStringLiteral("javascript:alert(1)"), false, true, true, LaunchResult::refused, nullptr},
      {QStringLiteral("smb://server/share"), false, true, true, LaunchResult::refused, nullptr},
      {QStringLiteral("smb://server/share"), true, true, true, LaunchResult::opened, "smb://server/share"},
      {QStringLiteral("https://example.org"), false, false, true, LaunchResult::failed, nullptr},
      {QStringLiteral("https://example.org"), false, true, false, LaunchResult::failed, "https://example.org"},
      {QStringLiteral("   "), false, true, true, LaunchResult::invalid, nullptr},
      {std::nullopt, false, true, true, LaunchResult::invalid, nullptr},
  };
  for (const Case &c : cases) {
    // Names the row for both checks below. The text is optional, so a missing one needs a
    // substitute here.
    SCOPED_TRACE(c.text.value_or(QStringLiteral("<none>")).toStdString());
    FakeUrlLauncher launcher;
    launcher.handlerExists = c.handlerExists;
    launcher.launchSucceeds = c.launchSucceeds;
    QList<QUrl> asked;
    const LaunchConsent consent = [&](const QUrl &url) {
      asked.append(url);
      return c.consent;
    };
    EXPECT_EQ(safeLaunchUrl(c.text, launcher, consent), c.expected);
    // The two failed rows differ here: without a handler nothing is opened, while a launch that
    // fails has still been recorded as tried.
    EXPECT_EQ(launcher.opened, c.opened ? QStringList{QString::fromLatin1(c.opened)} : QStringList());
  }
  // Without a way to ask, a scheme that needs consent is refused.
  FakeUrlLauncher launcher;
  EXPECT_EQ(safeLaunchUrl(QStringLiteral("file:///tmp/x"), launcher), LaunchResult::refused);
  EXPECT_TRUE(launcher.opened.isEmpty());
}
