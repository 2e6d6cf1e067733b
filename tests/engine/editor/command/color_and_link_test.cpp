/*
 * Pins down, case by case, the texts that are read as colours, how colours are written back, and
 * which texts count as links. The picker's two fields are filled from a stored colour and joined
 * into one again, so these functions have to agree on the form. Alpha is the delicate part:
 * reading a fraction truncates it, while joining the fields rounds a percentage.
 */
#include <gtest/gtest.h>

#include "engine/editor/color/color_extension.h"
#include "engine/editor/color/color_option.h"
#include "engine/editor/link/is_uri.h"

namespace {

TEST(TryToColor, ReadsTheThreeFormsAndNothingElse) {
  struct Case {
    const char *text;
    std::optional<quint32> argb;
  };
  // Out-of-range channels keep their low eight bits instead of being clamped: 300 is 0x12c and
  // gives 0x2c, 256 gives 0. Alpha 2 is 2 x 255 = 510 = 0x1fe and gives 0xfe; 0.5 is 127.5, cut to
  // 0x7f.
  const Case cases[] = {
      {"#ff0000", 0xffff0000}, {"0xFF0000", 0xffff0000}, {"0x80ff0000", 0x80ff0000},
      {"ff0000", std::nullopt}, {"0xff000", std::nullopt}, {"0XFF0000", std::nullopt},
      {"rgb(255, 0, 0)", 0xffff0000}, {"rgb(255,0,0)", 0xffff0000}, {"rgb(255 ,0, 0)", std::nullopt},
      {"rgb(256, 300, 0)", 0xff002c00}, {"rgba(0, 0, 255, 0.5)", 0x7f0000ff}, {"rgba(0, 0, 255, 2)", 0xfe0000ff},
      {"rgba(0, 0, 255, 1.2.3)", std::nullopt}, {"rgb(99999999999999999999, 0, 0)", std::nullopt},
      {" #ff0000", std::nullopt}, {"RGB(1,2,3)", std::nullopt},
      // A line end is white space too: the pattern's end is the text's end.
      {"#ff8800\n", std::nullopt}, {"rgb(1,2,3)\n", std::nullopt}, {"rgba(1, 2, 3, 0.5)\n", std::nullopt},
  };
  for (const Case &c : cases) {
    const std::optional<QColor> color = tryToColor(QString::fromLatin1(c.text));
    ASSERT_EQ(color.has_value(), c.argb.has_value()) << c.text;
    if (color) { EXPECT_EQ(color->rgba(), *c.argb) << c.text; }
  }
}

TEST(ToHex, WritesAlphaFirstInLowerCase) {
  EXPECT_EQ(toHex(QColor::fromRgba(0xff2196f3)), QStringLiteral("0xff2196f3"));
  QColor black(Qt::black);
  black.setAlphaF(0.3f);
  // 0.3 x 255 = 76.5 must come out as 76 (0x4c), the alpha the highlight options carry.
  EXPECT_EQ(toHex(black), QStringLiteral("0x4c000000"));
}

// Reading truncates, so a fraction written with too few digits would come back one lower: 1/255 as
// 0.0039 gives 0.99 and so 0.
TEST(ToRgbaString, ReadsBackForEveryAlpha) {
  for (int alpha = 0; alpha < 256; ++alpha) {
    const QColor color(12, 200, 255, alpha);
    const std::optional<QColor> back = tryToColor(toRgbaString(color));
    ASSERT_TRUE(back) << toRgbaString(color).toStdString();
    EXPECT_EQ(back->rgba(), color.rgba()) << alpha;
  }
}

TEST(HighlightOptions, AreThePaletteAtThirtyPercent) {
  const QList<ColorOption> options = generateHighlightColorOptions();
  ASSERT_EQ(options.size(), 8);
  EXPECT_EQ(options[0].colorHex, QStringLiteral("0x4c9e9e9e"));
  EXPECT_EQ(options[4].colorHex, QStringLiteral("0x4c2196f3"));
  EXPECT_EQ(options[7].colorHex, QStringLiteral("0x4cf44336"));
  EXPECT_EQ(options[2].name, QStringLiteral("Yellow background"));
}

TEST(CustomColor, FieldsStartFromTheCurrentColour) {
  EXPECT_EQ(initialColorFieldText(QStringLiteral("0x4c2196f3")), QStringLiteral("2196f3"));
  // 0x4c is 76, and 76 / 255 is 29.8 percent, shown as 30.
  EXPECT_EQ(initialOpacityFieldText(QStringLiteral("0x4c2196f3")), QStringLiteral("30"));
  EXPECT_EQ(initialColorFieldText(std::nullopt), QStringLiteral("FFFFFF"));
  EXPECT_EQ(initialOpacityFieldText(std::nullopt), QStringLiteral("100"));
  // Any stored text opens the picker.
  EXPECT_EQ(initialColorFieldText(QStringLiteral("red")), QStringLiteral("FFFFFF"));
  EXPECT_EQ(initialOpacityFieldText(QStringLiteral("0x4c")), QStringLiteral("100"));
}

TEST(CustomColor, CombinesTheFields) {
  struct Case {
    const char *colour, *opacity, *expected;
  };
  // 5 percent is 12.75, rounded to 13 (0x0d). 50 gives 127, not 128, because 50 x 2.55 falls just
  // below 127.5 in doubles. An opacity that is not a plain number up to 100, even 07, counts as
  // 100. A colour with a non-hex character becomes FFFFFF, while a longer one is cut to six
  // digits.
  const Case cases[] = {
      {"2196f3", "30", "0x4d2196f3"}, {"2196f3", "5", "0x0d2196f3"},   {"2196f3", "50", "0x7f2196f3"},
      {"2196f3", "100", "0xff2196f3"}, {"2196f3", "150", "0xff2196f3"}, {"2196f3", "abc", "0xff2196f3"},
      {"2196f3", "1a", "0xff2196f3"}, {"2196f3", "07", "0xff2196f3"},  {"", "100", "0xffFFFFFF"},
      {"AbCdEf99", "0", "0x00AbCdEf"}, {"fff", "100", "0xfffff"},      {"zz0000", "100", "0xffFFFFFF"},
      {"+1234", "100", "0xffFFFFFF"},  {"0x12", "100", "0xffFFFFFF"},  {"ab cd", "100", "0xffFFFFFF"},
  };
  for (const Case &c : cases) {
    const QString text = combineCustomColor(QString::fromLatin1(c.colour), QString::fromLatin1(c.opacity));
    EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.colour << " " << c.opacity;
  }
}

TEST(IsUri, AcceptsLinksTheMenuTakes) {
  struct Case {
    const char *text;
    bool accepted;
  };
  const Case cases[] = {
      {"example.com", true},          {"https://example.com/a/b?q=1", true}, {"http://localhost:8080/x", true},
      {"ftp://10.0.0.1", true},       {"myapp://x y", true},                 {"MAILTO:a@b.c", true},
      {"file:///etc/passwd", true},   {"word", false},                      {"two words", false},
      {"http:///x", false},           {"exa_mple.com", false},              {"example.com:70000", false},
      {"gopher://", false},           {"example.com\n", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isUri(QString::fromLatin1(c.text)), c.accepted) << c.text;
  // Length decides here: the same 2100 letters pass behind a scheme.
  EXPECT_FALSE(isUri(QStringLiteral("example.com/") + QString(2100, QLatin1Char('a'))));
  EXPECT_TRUE(isUri(QStringLiteral("https://") + QString(2100, QLatin1Char('a'))));  // the custom form
}

}  // namespace
