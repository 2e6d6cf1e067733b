#pragma once
// The localisation scope the root view owns: the active language, the application's message
// table for it, and the engine's and the toolkit's texts loaded for the same language. Views
// find it with `AppLocalizations::of(view)` and rebuild on `localeChanged`.
#include "app/l10n/app_localizations.h"
#include "engine/l10n/locale_id.h"

#include <QList>
#include <QObject>

#include <map>
#include <memory>
#include <optional>

class QTranslator;

class LocalizationScope : public QObject {
  Q_OBJECT
public:
  // Loads every delegate for `locale` (one of the seven languages) before returning, so there
  // is never a scope without a table.
  explicit LocalizationScope(const LocaleId& locale, QObject* parent = nullptr);
  ~LocalizationScope() override;

  const LocaleId& locale() const { return _locale; }
  const AppLocalizations& localizations() const { return *_localizations; }

  // Works the language out again from the settings and the system's preferences; loads and
  // signals only when it changes.
  void resolve(const std::optional<LocaleId>& configured,
               const std::optional<QList<LocaleId>>& systemPreferred);
  // Makes `locale` active (unsupported languages are refused with UnsupportedLocaleError).
  void setLocale(const LocaleId& locale);

  // The scope of `view` or of its nearest ancestor that holds one as a direct child; null
  // when there is none.
  static LocalizationScope* of(const QObject* view);

Q_SIGNALS:
  void localeChanged();

private:
  void _load(const LocaleId& locale);

  LocaleId _locale;
  // Every table this scope loaded, one per language, kept while the scope lives: a dialog that
  // is open when the language changes still reads the table it was built with until it closes.
  std::map<QString, std::unique_ptr<AppLocalizations>> _tables;
  const AppLocalizations* _localizations = nullptr;
  std::unique_ptr<QTranslator> _toolkitTexts;
};

// The message table of the scope above `view`, or English where there is none (a view built
// outside the application's scope, as in previews and tests).
const AppLocalizations& viewTexts(const QObject* view);

// The language part of a locale name ("nl" for "nl_NL").
QString languageCodeOf(const QString& localeName);
