/*
 * Checks what survives a round trip of a copy that holds text, HTML and a JSON form, first over
 * Qt's own clipboard and then over a fake one that keeps text. Both tests write the same sample
 * and read it back through TesselClipboard. The platform behind it is static state, so a scope
 * object has to choose it before the first write and stay alive until the last read.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "engine/editor/clipboard/tessel_clipboard.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/qt_print.h"

namespace {

const QString documentJsonType = QStringLiteral("application/x-test-document+json");

TesselClipboardData richCopy() {
  TesselClipboardData data;
  data.text = QStringLiteral("one\ntwo");
  data.html = QStringLiteral("<ul><li>one</li><li>two</li></ul>");
  data.formats.insert(documentJsonType, QByteArrayLiteral(R"([{"type":"bulleted_list"}])"));
  return data;
}

// Uses the toolkit's clipboard for one test.
struct ToolkitClipboardScope {
  // Null selects the toolkit's clipboard; the call returns the platform it replaced, which the
  // destructor needs to put back.
  std::shared_ptr<ClipboardPlatform> previous = TesselClipboard::setPlatform(nullptr);
  ~ToolkitClipboardScope() {
    // Qt's clipboard outlives the test, so its content is emptied rather than left for a later
    // one.
    QGuiApplication::clipboard()->clear();
    TesselClipboard::setPlatform(previous);
  }
};

}  // namespace

TEST(TesselClipboard, OneChangeCarriesTheTextBesideItsRicherForms) {
  ToolkitClipboardScope scope;
  TesselClipboard::setContent(richCopy());
  const QMimeData *system = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->text(), QStringLiteral("one\ntwo"));
  EXPECT_TRUE(system->hasHtml());
  EXPECT_EQ(system->data(documentJsonType), QByteArrayLiteral(R"([{"type":"bulleted_list"}])"));

  // A reader gets the text and the HTML, and the further forms it asks for.
  const TesselClipboardData plain = TesselClipboard::getData();
  EXPECT_EQ(plain.text, QStringLiteral("one\ntwo"));
  EXPECT_TRUE(plain.html && plain.html->contains(QStringLiteral("<li>two</li>")));
  EXPECT_TRUE(plain.formats.isEmpty());
  const TesselClipboardData rich = TesselClipboard::getData({documentJsonType});
  EXPECT_EQ(rich.formats.value(documentJsonType), QByteArrayLiteral(R"([{"type":"bulleted_list"}])"));

  // A plain-text copy afterwards replaces every form.
  TesselClipboard::setData(QStringLiteral("three"));
  const TesselClipboardData after = TesselClipboard::getData({documentJsonType});
  EXPECT_EQ(after.text, QStringLiteral("three"));
  // The HTML must be unset: a leftover list from the first copy would contradict the new text.
  EXPECT_FALSE(after.html);
  EXPECT_TRUE(after.formats.isEmpty());
}

TEST(TesselClipboard, APlainTextPlatformKeepsTheText) {
  ClipboardScope clipboard;
  TesselClipboard::setContent(richCopy());
  EXPECT_EQ(clipboard.fake->value, QStringLiteral("one\ntwo"));
  const TesselClipboardData read = TesselClipboard::getData({documentJsonType});
  // Asking for a form the platform dropped still yields the text.
  EXPECT_EQ(read.text, QStringLiteral("one\ntwo"));
  EXPECT_FALSE(read.html);
  // Nothing to write changes nothing.
  TesselClipboard::setContent({});
  EXPECT_EQ(clipboard.fake->value, QStringLiteral("one\ntwo"));
}
