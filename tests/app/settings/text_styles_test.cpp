/*
 * Checks the text styles: colours as hex text, the JSON of the mark style, what the readers skip
 * or refuse, and the character format a heading level ends up with. The tests share no state.
 * Headings have four styles of their own, and levels above 4 use the fourth.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>

#include "app/settings/heading_text_style.h"
#include "app/settings/text_styles.h"

TEST(TextStyles, ColorToHex) {
  // Always eight digits with alpha first; 0x0A0B0C0D shows that leading zeros are kept.
  const struct {
    QRgb color;
    const char *text;
  } cases[] = {
      {0xFFD32F2F, "0xFFD32F2F"}, {0x00000000, "0x00000000"}, {0x0000FF00, "0x0000FF00"}, {0x0A0B0C0D, "0x0A0B0C0D"}};
  for (const auto &c : cases) EXPECT_EQ(colorToHex(c.color), QString::fromLatin1(c.text)) << c.text;
}

TEST(TextStyles, DefaultMarkStyleWrittenByteForByte) {
  // Colours are stored as unsigned decimal numbers: 4292030255 is 0xFFD32F2F.
  EXPECT_EQ(MarkStyle::settingsDefault().toJson().dump(),
            R"({"bold":true,"italic":false,"underline":false,"color":4292030255,"bg":4294965700})");
  // Reading an empty object does not give the default style: bold is on, but both colours stay
  // unset.
  const MarkStyle empty = MarkStyle::fromJson(Json::object());
  EXPECT_TRUE(empty.bold);
  EXPECT_FALSE(empty.italic || empty.underline || empty.color || empty.bg || empty.size || empty.family);
  EXPECT_NE(empty, MarkStyle::settingsDefault());
}

TEST(TextStyles, ReadingRules) {
  // A colour of the wrong type is dropped, while a size of the wrong type makes the whole read
  // throw.
  EXPECT_FALSE(MarkStyle::fromJson(Json::parse(R"({"color":"0xFF000000"})")).color);
  EXPECT_EQ(MarkStyle::fromJson(Json::parse(R"({"size":14})")).size, 14.0);
  EXPECT_THROW(MarkStyle::fromJson(Json::parse(R"({"size":"14"})")), TextStyleJsonError);
  // Level 9 is ignored, not folded into level 4, and the text at level 3 does not spoil level 2.
  const HeadingStyles styles = HeadingStyles::fromJson(Json::parse(R"({"2":{"size":22},"9":{"size":5},"3":"x"})"));
  EXPECT_EQ(styles.forLevel(2).size, 22.0);
  EXPECT_TRUE(styles.forLevel(1).isEmpty() && styles.forLevel(3).isEmpty() && styles.forLevel(4).isEmpty());
  EXPECT_TRUE(HeadingStyles::fromJson(Json::object()).forLevel(1).isEmpty());
  HeadingStyle four;
  four.size = 11;
  // Writing folds as reading does: level 6 is kept as level 4.
  EXPECT_EQ(HeadingStyles().withLevel(6, four).forLevel(4), four);
}

TEST(TextStyles, HeadingTextStyleByLevel) {
  HeadingStyle first, fourth;
  first.color = 0xFF112233;
  fourth.color = 0xFF445566;
  fourth.bg = 0xFFFFEEDD;
  fourth.family = QStringLiteral("Lato");
  const HeadingStyles styles = HeadingStyles().withLevel(1, first).withLevel(4, fourth);
  const struct {
    int level;
    int size;
    QRgb color;
    bool background;
  } cases[] = {
      {0, 18, 0xFF112233, false},  // level 1's style, the default size of "any other level"
      {1, 30, 0xFF112233, false},
      {2, 24, 0xFF000000, false},
      {5, 18, 0xFF445566, true},  // level 4's style
      {6, 18, 0xFF445566, true},
  };
  for (const auto &c : cases) {
    const QTextCharFormat format = headingTextStyle(0xFF000000, c.level, styles);
    EXPECT_EQ(format.intProperty(QTextFormat::FontPixelSize), c.size) << c.level;
    EXPECT_EQ(format.foreground().color().rgba(), c.color) << c.level;
    EXPECT_EQ(format.hasProperty(QTextFormat::BackgroundBrush), c.background) << c.level;
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
  }
  EXPECT_EQ(headingTextStyle(0, 5, styles).fontFamilies().toStringList(), QStringList{QStringLiteral("Lato")});
  // An empty font name leaves the property absent instead of setting an empty family.
  EXPECT_FALSE(applyGoogleFont(QString(), QTextCharFormat()).hasProperty(QTextFormat::FontFamilies));
}
