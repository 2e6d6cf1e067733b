/*
 * Fills named placeholders in message patterns and decides whether a count takes the singular
 * form, asking ICU for the language's plural rules, which are cached for all threads.
 */
#include "app/l10n/message_format.h"

#include <QHash>
#include <QMutex>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <memory>

QString insertMessageValues(QStringView pattern, std::initializer_list<const char*> names,
                            std::initializer_list<QString> values) {
  QString out;
  out.reserve(pattern.size() + 16);
  qsizetype i = 0;
  // A single pass from left to right: inserted values are not scanned again, so a value that
  // itself contains "{name}" stays as it is.
  while (i < pattern.size()) {
    const QChar c = pattern[i];
    if (c == u'{') {
      const qsizetype close = pattern.indexOf(u'}', i + 1);
      // Fails for "{}" and for a brace that is never closed (`close` is -1); the brace is then
      // copied as plain text, as it is for an unknown name.
      if (close > i + 1) {
        const QStringView name = pattern.sliced(i + 1, close - i - 1);
        auto value = values.begin();
        bool replaced = false;
        for (const char* n : names) {
          if (value == values.end()) break;
          if (name == QLatin1StringView(n)) {
            out += *value;
            replaced = true;
            break;
          }
          ++value;
        }
        if (replaced) {
          i = close + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

namespace {

// Plural rules per language, made once; the tables may be read from worker threads too.
const icu::PluralRules* pluralRules(const QString& localeName) {
  static QMutex mutex;
  static QHash<QString, std::shared_ptr<icu::PluralRules>> rules;
  QMutexLocker lock(&mutex);
  auto it = rules.constFind(localeName);
  if (it != rules.constEnd()) return it->get();
  UErrorCode status = U_ZERO_ERROR;
  std::shared_ptr<icu::PluralRules> made(
      icu::PluralRules::forLocale(icu::Locale(localeName.toLatin1().constData()), status));
  if (U_FAILURE(status)) made.reset();
  // A failure is stored as null too, so it is not retried. Entries are never removed, which keeps
  // the returned pointer valid after the lock is released.
  rules.insert(localeName, made);
  return made.get();
}

}  // namespace

bool usesOneForm(const QString& localeName, qint64 count) {
  // Other counts can share the singular: 0 does in French but not in English.
  if (count == 1) return true;
  const icu::PluralRules* rules = pluralRules(localeName);
  if (!rules) return false;
  const icu::UnicodeString category = rules->select(double(count));
  return category == icu::UnicodeString(u"one");
}
