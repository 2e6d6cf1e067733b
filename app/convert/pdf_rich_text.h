#pragma once
// The text of a note as the PDF layout prints it: the document fonts, a block's deltas as rich
// text (formats, web links, emoji sequences), and the colour pictures its emoji print as. Inside
// the PDF layout only (pdf_flow.cpp, pdf_layout.cpp); callers use pdf_layout.h.
#include <QHash>

#include "app/convert/pdf_layout.h"

namespace detail_pdf_rich_text {

inline const QColor textColor(0x21, 0x21, 0x21);

QFont baseFont(qreal size);
QFont codeFont();

// How a rich text is printed when its runs set nothing.
struct TextBase {
  QFont font;
  QColor color = textColor;
  bool strike = false;
  Qt::LayoutDirection direction = Qt::LeftToRight;
};

bool attrTrue(const Json &attrs, const char *key);
PdfRichText richText(const Json &delta, const TextBase &base);
PdfRichText plainText(const QString &text, const TextBase &base);
QString deltaPlainText(const Json &delta);

// The pictures of one export's emoji, each sequence drawn once and shared by every place it
// prints (the PDF writer then stores it once).
class EmojiPictures {
 public:
  const QImage *picture(const QString &sequence);

 private:
  QHash<QString, std::optional<QImage>> _pictures;
};

// An emoji of a text that prints as its picture: where it is in the text, the picture, and the
// height and ascent of the room the text leaves for it.
struct EmojiPlacement {
  int start = 0;
  int length = 0;
  QImage picture;
  qreal height = 0;
  qreal ascent = 0;
};

// The text with every emoji that has a picture set in the emoji font at the picture's height and
// made invisible (it stays in the file for search and copying); the pictures to place over it.
QList<EmojiPlacement> withEmojiPictures(PdfRichText &rich, EmojiPictures *pictures);

}  // namespace detail_pdf_rich_text
