#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "engine/editor/color/color_extension.h"
#include "engine/editor/color/color_option.h"
#include "engine/editor/color/color_picker.h"
#include "tests/support/fixtures.h"

namespace {

struct Submission {
  QString colorHex;
  bool isCustom;
};

struct PickerUnderTest {
  QList<Submission> submitted;
  ColorPicker picker;
  explicit PickerUnderTest(std::optional<QString> current)
      : picker(QStringLiteral("Highlight Color"), std::move(current), generateHighlightColorOptions(),
               [this](const QString &hex, bool custom) { submitted.append({hex, custom}); }) {
    picker.show();
    picker.customColorItem()->setExpanded(true);
  }
};

TEST(ColorPickerView, CustomFieldsSubmitWhatTheyHold) {
  struct Case {
    const char *colour, *opacity;
    const char *expected;
    bool readable;  // whether the submitted text reads back as a colour
  };
  const Case cases[] = {
      {"2196f3", "30", "0x4d2196f3", true},   {"2196f3", "5", "0x0d2196f3", true},
      {"2196f3", "50", "0x7f2196f3", true},   {"2196f3", "150", "0xff2196f3", true},
      {"2196f3", "1a", "0xff2196f3", true},   {"", "100", "0xffFFFFFF", true},
      {"zz0000", "100", "0xffFFFFFF", true},  {"+12345", "100", "0xffFFFFFF", true},
      {"AbCdEf99", "0", "0x00AbCdEf", true},
      // Fewer than six colour digits are handed on as typed; where applied they show no colour.
      {"fff", "100", "0xfffff", false},       {"12345", "40", "0x6612345", false},
      {"f", "100", "0xfff", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.colour) + " / " + c.opacity);
    for (bool submitFromOpacity : {false, true}) {
      PickerUnderTest t(std::nullopt);
      QLineEdit *hex = t.picker.hexField();
      QLineEdit *opacity = t.picker.opacityField();
      hex->selectAll();
      QTest::keyClicks(hex, QString::fromLatin1(c.colour));
      if (!*c.colour) QTest::keyClick(hex, Qt::Key_Backspace);
      opacity->selectAll();
      QTest::keyClicks(opacity, QString::fromLatin1(c.opacity));
      QTest::keyClick(submitFromOpacity ? opacity : hex, Qt::Key_Return);
      ASSERT_EQ(t.submitted.size(), 1);
      EXPECT_EQ(t.submitted[0].colorHex, QString::fromLatin1(c.expected));
      EXPECT_TRUE(t.submitted[0].isCustom);
      EXPECT_EQ(tryToColor(t.submitted[0].colorHex).has_value(), c.readable);
    }
  }
}

TEST(ColorPickerView, StartsFromTheCurrentColourAndMarksItsRow) {
  PickerUnderTest t(QStringLiteral("0x4c2196f3"));
  EXPECT_EQ(t.picker.hexField()->text(), QStringLiteral("2196f3"));
  EXPECT_EQ(t.picker.opacityField()->text(), QStringLiteral("30"));
  ASSERT_EQ(t.picker.rows().size(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t.picker.rows()[i]->isSelected(), i == 4) << i;
  EXPECT_EQ(t.picker.customColorItem()->headerColor().rgba(), tryToColor(QStringLiteral("0x4d2196f3"))->rgba());

  // Unchanged fields give 30 x 2.55 = 76.5, rounded to 77.
  QTest::keyClick(t.picker.hexField(), Qt::Key_Return);
  t.picker.rows()[2]->click();
  ASSERT_EQ(t.submitted.size(), 2);
  EXPECT_EQ(t.submitted[0].colorHex, QStringLiteral("0x4d2196f3"));
  EXPECT_EQ(t.submitted[1].colorHex, QStringLiteral("0x4cffeb3b"));
  EXPECT_FALSE(t.submitted[1].isCustom);
  EXPECT_TRUE(t.picker.customColorItem()->isExpanded());
  EXPECT_TRUE(t.picker.hexField()->isVisibleTo(&t.picker));
  QCoreApplication::processEvents();
  t.picker.grab().save(testOutputPath(QStringLiteral("color_picker.png")));
}

// The header circle shows the combined colour text read as a number: a short colour part moves
// the digits down, so what the circle shows is as faint as what the colour will show.
TEST(ColorPickerView, EveryEditRecoloursTheHeaderWithTheCombinedNumber) {
  PickerUnderTest t(QStringLiteral("not a colour"));
  EXPECT_EQ(t.picker.hexField()->text(), QStringLiteral("FFFFFF"));
  EXPECT_EQ(t.picker.opacityField()->text(), QStringLiteral("100"));
  t.picker.hexField()->setText(QStringLiteral("ff0000"));
  EXPECT_EQ(t.picker.customColorItem()->headerColor().rgba(), 0xffff0000u);
  t.picker.opacityField()->setText(QStringLiteral("50"));
  EXPECT_EQ(t.picker.customColorItem()->headerColor().rgba(), 0x7fff0000u);
  t.picker.hexField()->setText(QStringLiteral("ff0"));
  EXPECT_EQ(t.picker.customColorItem()->headerColor().rgba(), 0x0007fff0u);
}

// Both fields are outlined in the theme's outline colour (the palette's dark role), not in the
// fainter outline-variant one (its mid role).
TEST(ColorPickerView, FieldsAreOutlinedInTheOutlineColour) {
  const QPalette kept = QApplication::palette();
  QPalette colours = kept;
  colours.setColor(QPalette::Mid, QColor(0, 200, 0));
  colours.setColor(QPalette::Dark, QColor(200, 0, 0));
  QApplication::setPalette(colours);
  {
    PickerUnderTest t(std::nullopt);
    QCoreApplication::processEvents();
    for (QLineEdit *field : {t.picker.hexField(), t.picker.opacityField()}) {
      const QImage image = field->grab().toImage();
      EXPECT_EQ(image.pixelColor(0, image.height() / 2), QColor(200, 0, 0)) << field->objectName().toStdString();
    }
  }
  QApplication::setPalette(kept);
}

// A name too long for its row runs out in a fade instead of being cut with an ellipsis: the ink
// thins towards the row's end, where an ellipsis would put its dots at full strength.
TEST(ColorPickerView, ALongNameFadesOutAtTheRowsEnd) {
  ColorOptionRow row(ColorOption{QStringLiteral("0x4c2196f3"), QString(40, QLatin1Char('M'))}, false);
  row.resize(200, ColorOptionRow::rowHeight);
  QPalette colours = row.palette();
  colours.setColor(QPalette::Window, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  row.setPalette(colours);
  row.setAutoFillBackground(true);
  const QImage image = row.grab().toImage();
  auto darkestIn = [&](int from, int to) {
    int darkest = 255;
    for (int x = from; x < to; ++x)
      for (int y = 0; y < image.height(); ++y) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
  };
  const int textEnd = image.width() - 8;  // the row keeps 8 px free at its end
  EXPECT_LT(darkestIn(40, 100), 80) << "the name's start at full ink";
  const int end = darkestIn(textEnd - 4, textEnd);
  const int ground = darkestIn(image.width() - 4, image.width());
  EXPECT_LT(end, ground - 10) << "the letters run on to the end";
  EXPECT_GT(end, 170) << "and fade there";
}

}  // namespace
