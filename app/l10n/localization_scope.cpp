#include "app/l10n/localization_scope.h"

#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/locale_resolution.h"
#include "engine/l10n/app_localization_delegate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <stdexcept>

LocalizationScope::LocalizationScope(const LocaleId& locale, QObject* parent) : QObject(parent) {
  _load(locale);
}

LocalizationScope::~LocalizationScope() {
  if (_toolkitTexts) QCoreApplication::removeTranslator(_toolkitTexts.get());
}

void LocalizationScope::resolve(const std::optional<LocaleId>& configured,
                                const std::optional<QList<LocaleId>>& systemPreferred) {
  setLocale(resolveAppLocale(configured, systemPreferred));
}

void LocalizationScope::setLocale(const LocaleId& locale) {
  if (locale == _locale) return;  // the loaded tables stay: no delegate asks for a reload
  _load(locale);
  Q_EMIT localeChanged();
  // Widgets redo their texts on LanguageChange. The toolkit sends one only when its own
  // translation file changed, which not every language has: the switch always sends one.
  if (QCoreApplication *app = QCoreApplication::instance()) QCoreApplication::postEvent(app, new QEvent(QEvent::LanguageChange));
}

void LocalizationScope::_load(const LocaleId& locale) {
  // The application's table first: it throws for an unsupported language before anything
  // else has changed.
  auto kept = _tables.find(locale.toString());
  std::unique_ptr<AppLocalizations> table =
      kept == _tables.end() ? AppLocalizations::delegate().load(locale) : nullptr;
  const AppLocalizations& next = table ? *table : *kept->second;

  // The toolkit's own texts of its standard dialogs and buttons (Qt's translations package).
  // Loading by locale lets "pt" fall back to the closest file the package ships.
  auto translator = std::make_unique<QTranslator>();
  const bool toolkitLoaded =
      translator->load(QLocale(next.localeName()), u"qtbase"_qs, u"_"_qs,
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (_toolkitTexts) QCoreApplication::removeTranslator(_toolkitTexts.get());
  _toolkitTexts.reset();
  if (toolkitLoaded && QCoreApplication::installTranslator(translator.get()))
    _toolkitTexts = std::move(translator);

  const AppLocalizationDelegate& engine = AppLocalizationDelegate::instance();
  if (engine.isSupported(locale)) engine.load(locale);

  _locale = locale;
  if (table) kept = _tables.emplace(locale.toString(), std::move(table)).first;
  _localizations = kept->second.get();
}

LocalizationScope* LocalizationScope::of(const QObject* view) {
  for (const QObject* o = view; o; o = o->parent()) {
    if (auto* scope = qobject_cast<LocalizationScope*>(const_cast<QObject*>(o))) return scope;
    if (auto* scope = o->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly))
      return scope;
  }
  return nullptr;
}

const AppLocalizations& AppLocalizations::of(const QObject* view) {
  LocalizationScope* scope = LocalizationScope::of(view);
  if (!scope)
    throw std::logic_error("AppLocalizations::of: no localisation scope above the view");
  return scope->localizations();
}

const AppLocalizations& viewTexts(const QObject* view) {
  if (view) {
    if (LocalizationScope* scope = LocalizationScope::of(view)) return scope->localizations();
  }
  static const std::unique_ptr<AppLocalizations> english =
      AppLocalizations::delegate().load(LocaleId(QStringLiteral("en")));
  return *english;
}

QString languageCodeOf(const QString& localeName) {
  const qsizetype cut = localeName.indexOf(QRegularExpression(QStringLiteral("[_-]")));
  return cut < 0 ? localeName : localeName.left(cut);
}
