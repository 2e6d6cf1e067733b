#pragma once
// The emoji the picker offers: the fully-qualified emoji of the Unicode emoji list in its groups,
// skin-tone variants folded into their base emoji, with names and keywords from the CLDR
// annotations of the application's language (English as the fallback). Read from the files the
// system's Unicode and CLDR data packages install, once, on first use.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct EmojiEntry {
  QString emoji;
  QString name;           // English name from the emoji list
  QStringList variants;   // the five skin-tone forms, light to dark, when the emoji has them
};

struct EmojiGroup {
  QString name;  // the list's group name, "Smileys & Emotion"
  QList<EmojiEntry> entries;
};

// The groups of an emoji-test text (the "Component" group is left out).
QList<EmojiGroup> parseEmojiTest(const QString &text);

// Names and keywords of one language: emoji (without variation selector U+FE0F) -> words.
struct EmojiAnnotation {
  QString name;
  QStringList keywords;
};
using EmojiAnnotations = QHash<QString, EmojiAnnotation>;
EmojiAnnotations parseCldrAnnotations(const QByteArray &xml);
QString emojiAnnotationKey(const QString &emoji);

class EmojiCatalog {
 public:
  // The installed data for a language ("nl"); empty groups when the data is missing.
  static const EmojiCatalog &forLanguage(const QString &language);
  EmojiCatalog(QList<EmojiGroup> groups, QList<EmojiAnnotations> annotations);

  const QList<EmojiGroup> &groups() const { return _groups; }
  // The entries whose name or keywords (any language given, English list name too) contain the
  // query, in list order.
  QList<EmojiEntry> search(const QString &query) const;
  QString displayName(const EmojiEntry &entry) const;

 private:
  QList<EmojiGroup> _groups;
  QList<EmojiAnnotations> _annotations;
};

// Where the packages put their files.
QString emojiTestPath();
QString cldrAnnotationsPath(const QString &language);
