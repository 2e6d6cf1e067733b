/*
 * Drives the image upload menu with simulated keys and clicks and checks which source it hands to
 * its two callbacks, one for Enter in the address field and one for the upload buttons. A fake
 * picker stands in for the file dialog, and a picked file also becomes readable through
 * LocalImageAccess. The last two tests render the menu inside a coloured parent and sample pixels,
 * to show that it keeps its own look whatever palette or style sheet it inherits.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include "engine/editor/block_component/image/image_file_picker.h"
#include "engine/editor/block_component/image/local_image_access.h"
#include "engine/editor/block_component/image/upload_image_menu.h"
#include "tests/support/qt_print.h"

namespace {

// Answers at once with the preset value and counts the requests. The default answer is an empty
// optional, as from a cancelled dialog.
class FakePicker : public ImageFilePicker {
 public:
  std::optional<QString> answer;
  int asked = 0;
  QCoro::Task<std::optional<QString>> pickImageFile() override {
    ++asked;
    co_return answer;
  }
};

// The order of the members matters. They are built from top to bottom, and the menu takes
// references to the picker, the access object and, through its callbacks, both lists, so it has to
// come last. It is then also destroyed first.
struct Menu {
  FakePicker picker;
  QStringList submitted, uploaded;
  LocalImageAccess access;
  UploadImageMenu menu{UploadImageMenu::Colors(), 300,
                       [this](const QString &s) { submitted << s; },
                       [this](const QString &s) { uploaded << s; },
                       picker, &access};
  // isVisible() is true only once the window itself is shown, so the label checks need this call.
  Menu() { menu.show(); }
  // Switches to the address tab first, so that the field is on the visible page when it gets text
  // and keys.
  void type(const QString &text) {
    menu.tabs()->setCurrentIndex(1);
    menu.addressField()->setText(text);
  }
  void enter() { QTest::keyClick(menu.addressField(), Qt::Key_Return); }
};

}  // namespace

TEST(UploadImageMenu, EnterSubmitsOnlyValidAddresses) {
  struct Case {
    const char *text;
    bool submitted;
  };
  const Case cases[] = {
      {"picture", false},  // no top-level domain
      {"", false},
      {"localhost:8080/images/a.png", true},
      {"https://example.com/a.png", true},
  };
  for (const Case &c : cases) {
    Menu m;
    m.type(QString::fromLatin1(c.text));
    m.enter();
    // The text is handed over as typed: localhost:8080/images/a.png gets no scheme added here.
    // Enter uses the submit callback only, so the upload list stays empty.
    EXPECT_EQ(m.submitted, c.submitted ? QStringList{QString::fromLatin1(c.text)} : QStringList{}) << c.text;
    EXPECT_TRUE(m.uploaded.isEmpty());
    EXPECT_EQ(m.menu.invalidLinkLabel()->isVisible(), !c.submitted) << c.text;
    EXPECT_EQ(m.menu.invalidLinkLabel()->text(), QStringLiteral("Incorrect Link"));
  }
}

// A later valid address is submitted as usual but does not hide the message again.
TEST(UploadImageMenu, TheInvalidLinkTextStaysOnceShown) {
  Menu m;
  m.type(QStringLiteral("nope"));
  m.enter();
  m.type(QStringLiteral("https://example.com/a.png"));
  m.enter();
  EXPECT_EQ(m.submitted, QStringList{QStringLiteral("https://example.com/a.png")});
  EXPECT_TRUE(m.menu.invalidLinkLabel()->isVisible());
}

TEST(UploadImageMenu, UploadPrefersTheChosenFileOnEitherTab) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("pick.png"));
  // The pixels are left unset because only the path of this file matters here.
  QImage(8, 8, QImage::Format_ARGB32).save(path);

  Menu m;
  m.picker.answer = path;
  m.type(QStringLiteral("https://example.com/a.png"));
  QTest::mouseClick(m.menu.fileArea(), Qt::LeftButton);
  // Lets the event loop deliver whatever the click and the picker's answer have queued before the
  // results are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(m.picker.asked, 1);
  EXPECT_EQ(m.menu.chosenFile(), path);
  EXPECT_TRUE(m.access.mayRead(path));  // the block may now show the picked file
  m.menu.tabs()->setCurrentIndex(1);
  // findChildren() goes through the object tree in order, so this relies on the address tab's
  // button being the last QPushButton. Another one placed behind it would be clicked instead. The
  // valid address typed above must lose against the chosen file.
  QTest::mouseClick(m.menu.findChildren<QPushButton *>().last(), Qt::LeftButton);  // the address tab's button
  EXPECT_EQ(m.uploaded, QStringList{path});
}

// An empty optional and an empty path both count as no choice, so the typed address is used. When
// that is invalid too, no callback runs and the menu only marks the address as wrong.
TEST(UploadImageMenu, UploadFallsBackToTheAddressOrMarksItInvalid) {
  struct Case {
    std::optional<QString> picked;  // a cancelled picker answers none or an empty path
    const char *address;
    QStringList uploaded;
  };
  const Case cases[] = {
      {std::nullopt, "example.org/a.png", {QStringLiteral("example.org/a.png")}},
      {QString(), "example.org/a.png", {QStringLiteral("example.org/a.png")}},
      {std::nullopt, "not an address", {}},
  };
  for (const Case &c : cases) {
    Menu m;
    m.picker.answer = c.picked;
    m.menu.chooseFile();
    QCoreApplication::processEvents();
    m.type(QString::fromLatin1(c.address));
    QTest::mouseClick(m.menu.uploadButton(), Qt::LeftButton);
    EXPECT_EQ(m.uploaded, c.uploaded) << c.address;
    EXPECT_EQ(m.menu.isAddressValid(), !c.uploaded.isEmpty()) << c.address;
  }
}

TEST(UploadImageMenu, ClearEmptiesTheField) {
  Menu m;
  m.type(QStringLiteral("https://example.com"));
  QTest::mouseClick(m.menu.clearButton(), Qt::LeftButton);
  EXPECT_TRUE(m.menu.addressField()->text().isEmpty());
  EXPECT_EQ(m.menu.tabs()->tabText(0), QStringLiteral("Upload"));
  EXPECT_EQ(m.menu.tabs()->tabText(1), QStringLiteral("URL"));
  EXPECT_EQ(m.menu.height(), 240);
}

TEST(UploadImageMenu, IsAWhitePanelOverTheNoteWithItsIcons) {
  FakePicker picker;
  QWidget note;
  note.resize(500, 400);
  QPalette palette = note.palette();
  palette.setColor(QPalette::Window, Qt::red);
  note.setPalette(palette);
  note.setAutoFillBackground(true);
  // The note is the parent and deletes the menu, which is why a plain new is enough. The menu is
  // added before show() so that it appears along with the note. The callbacks may be empty and the
  // access null because nothing is picked or sent here.
  auto *menu = new UploadImageMenu(UploadImageMenu::Colors(), 300, {}, {}, picker, nullptr, &note);
  menu->move(40, 40);
  note.show();
  // The panel is 300 x 240 at (40, 40) and so covers x 40 to 339 and y 40 to 279. The three inner
  // points lie a few pixels inside its corners, and (20, 20) lies outside. Widget coordinates
  // equal image pixels only at a device pixel ratio of 1.
  const QImage image = note.grab().toImage();
  // Empty places of the panel (beside the upload button, below the tabs) are the panel's white,
  // not the note below it.
  for (const QPoint inside : {QPoint(46, 276), QPoint(334, 276), QPoint(334, 46)})
    EXPECT_EQ(image.pixelColor(inside), QColor(Qt::white)) << inside.x() << "," << inside.y();
  EXPECT_EQ(image.pixelColor(QPoint(20, 20)), QColor(Qt::red));
  // True once a pixel is more than half opaque. A missing icon gives an image of size zero, so the
  // loops do not run and the result is false.
  const auto hasInk = [](const QIcon &icon) {
    const QImage pixels = icon.pixmap(QSize(20, 20)).toImage();
    for (int y = 0; y < pixels.height(); ++y)
      for (int x = 0; x < pixels.width(); ++x)
        if (qAlpha(pixels.pixel(x, y)) > 128) return true;
    return false;
  };
  EXPECT_TRUE(hasInk(menu->fileArea()->icon()));
  EXPECT_TRUE(hasInk(menu->clearButton()->icon()));
}

TEST(UploadImageMenu, KeepsItsWhitePanelAndDarkTextUnderADarkTheme) {
  FakePicker picker;
  QWidget note;
  note.resize(500, 400);
  QPalette dark = note.palette();
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
    dark.setColor(role, QColor(0x12, 0x14, 0x1A));
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(role, QColor(0xEE, 0xEE, 0xEE));
  // Child widgets inherit both this palette and the style sheet set next, so the menu has to hold
  // its own colours against two sources.
  note.setPalette(dark);
  // What a dark application theme gives every field and button of the window.
  note.setStyleSheet(QStringLiteral("QLineEdit { background: #121419; color: #eeeeee; }"
                                    "QPushButton { background: #2a2d35; border-radius: 6px; color: #eeeeee; }"));
  auto *menu = new UploadImageMenu(UploadImageMenu::Colors(), 300, {}, {}, picker, nullptr, &note);
  menu->move(40, 40);
  note.show();
  menu->tabs()->setCurrentIndex(1);
  menu->addressField()->setText(QStringLiteral("mmmm"));
  QCoreApplication::processEvents();
  const QImage image = note.grab().toImage();
  // The grab covers the whole note, so the field's place is converted to the note's coordinates.
  // The background is sampled near the right end, where the short text does not reach.
  const QRect field(menu->addressField()->mapTo(&note, QPoint(0, 0)), menu->addressField()->size());
  // The field is white like the panel, and what is typed in it is dark on it.
  EXPECT_EQ(image.pixelColor(field.right() - 8, field.center().y()), QColor(Qt::white));
  // Looks for the darkest pixel in the first columns of the text. Smoothed letters need not reach
  // their full colour, hence a bound of 120 instead of an exact value. The theme's #eeeeee on
  // white would give 238 and fail.
  int darkest = 255;
  for (int x = field.left() + 4; x < field.left() + 60; ++x)
    for (int y = field.top() + 4; y < field.bottom() - 4; ++y) darkest = std::min(darkest, image.pixelColor(x, y).lightness());
  EXPECT_LT(darkest, 120);
  // The line under the tabs stays a light grey on the white panel, beside the tabs as well.
  const QRect tabs(menu->tabs()->mapTo(&note, QPoint(0, 0)), menu->tabs()->size());
  // Starts at white: if there is no line in these seven rows the value stays 255 and the first
  // check fails. A range of rows is searched so that the test does not depend on the exact row of
  // the line.
  int line = 255;
  for (int y = tabs.bottom() - 3; y <= tabs.bottom() + 3; ++y)
    line = std::min(line, image.pixelColor(tabs.right() - 10, y).lightness());
  EXPECT_LT(line, 250);  // there is a line
  EXPECT_GT(line, 150);  // and it is not a dark bar
  // The clear button shows its dark cross on the white panel.
  const QRect clear(menu->clearButton()->mapTo(&note, QPoint(0, 0)), menu->clearButton()->size());
  // The sample is taken in the button's corner, clear of the cross, so it shows the background.
  EXPECT_EQ(image.pixelColor(clear.left() + 2, clear.top() + 2), QColor(Qt::white));
}
