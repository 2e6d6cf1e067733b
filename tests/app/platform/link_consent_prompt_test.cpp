/*
 * Checks the consent box built for a link, by reading its properties directly, and the launcher's
 * rule that an address needs a scheme.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <memory>

#include "app/platform/desktop_url_launcher.h"
#include "app/platform/link_consent_prompt.h"

TEST(LinkConsentPrompt, ShowsTheWholeAddressAndDefaultsToCancel) {
  // The address holds an escaped space and a tag: fully encoded the space stays visible as %20,
  // and plain text keeps the tag from being rendered as markup.
  const QUrl url(QStringLiteral("file:///home/user/run%20me.sh?x=<b>"));
  std::unique_ptr<QMessageBox> box(buildLinkConsentBox(nullptr, url));
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text(), url.toString(QUrl::FullyEncoded));
  EXPECT_EQ(box->standardButtons(), QMessageBox::Open | QMessageBox::Cancel);
  EXPECT_EQ(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::Cancel));
  EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Open link"));
}

TEST(DesktopUrlLauncher, OffersOnlyAddressesWithAScheme) {
  DesktopUrlLauncher launcher;
  EXPECT_TRUE(launcher.canLaunch(QUrl(QStringLiteral("https://example.org"))));
  // Without a scheme QUrl parses this as a relative path, not as a host.
  EXPECT_FALSE(launcher.canLaunch(QUrl(QStringLiteral("example.org"))));
  EXPECT_FALSE(launcher.canLaunch(QUrl()));
}
