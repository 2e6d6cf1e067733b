/*
 * Builds the controls for choosing a language and the light or dark theme: a pair of icon buttons
 * and a combo box. Both language pickers are filled from `welcomeLanguages()` and hand the pick on
 * as a `LocaleId` made from the entry's code. Nothing is applied here: a click only calls the
 * callback that was passed in, and an empty callback makes it do nothing.
 */
#include "app/widgets/app_chrome_actions.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/material_icons.h"
#include "app/widgets/shell_dialogs.h"

AppChromeActions::AppChromeActions(AppChrome chrome, const QColor &iconColor, QWidget *parent)
    : QWidget(parent), _chrome(std::move(chrome)) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // Looked up from the parent; without a scope the tooltips fall back to the English literals.
  const LocalizationScope *scope = LocalizationScope::of(parent);
  const AppLocalizations *l10n = scope ? &scope->localizations() : nullptr;

  _language = new QToolButton(this);
  _language->setIcon(materialIcon(QStringLiteral("translate"), iconColor, 20));
  _language->setToolTip(l10n ? l10n->language() : QStringLiteral("Language"));
  _language->setPopupMode(QToolButton::InstantPopup);
  _language->setAutoRaise(true);
  // `setMenu` does not take ownership, so the button is made the menu's parent.
  auto *menu = new QMenu(_language);
  // Each language an entry 48 px high.
  menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 32px; padding: 8px 24px; }"));
  // While the system language is followed there is no code to match, so no entry is checked.
  const QString chosen = _chrome.locale ? canonicalLanguageCode(_chrome.locale->languageCode()) : QString();
  for (const WelcomeLanguage &language : welcomeLanguages()) {
    QAction *action = menu->addAction(QString::fromUtf8(language.name));
    action->setCheckable(true);
    action->setChecked(chosen == QLatin1String(language.code));
    const QString code = QString::fromLatin1(language.code);
    connect(action, &QAction::triggered, this, [this, code] {
      if (_chrome.onLocaleChanged) _chrome.onLocaleChanged(LocaleId(code));
    });
  }
  _language->setMenu(menu);
  row->addWidget(_language);

  _theme = new QToolButton(this);
  _theme->setAutoRaise(true);
  // The button shows the mode a click leads to: the sun when dark is chosen, else the moon, even
  // when a followed system theme happens to be dark.
  if (_chrome.isDark) {
    _theme->setIcon(materialIcon(QStringLiteral("light_mode"), iconColor, 20));
    _theme->setToolTip(l10n ? l10n->lightTheme() : QStringLiteral("Light theme"));
  } else {
    _theme->setIcon(materialIcon(QStringLiteral("dark_mode"), iconColor, 20));
    _theme->setToolTip(l10n ? l10n->darkTheme() : QStringLiteral("Dark theme"));
  }
  connect(_theme, &QToolButton::clicked, this, [this] {
    if (_chrome.onToggleTheme) _chrome.onToggleTheme();
  });
  row->addWidget(_theme);
}

LanguageDropdown::LanguageDropdown(const std::optional<LocaleId> &locale, const QString &shownLanguage,
                                   std::function<void(const LocaleId &)> onChanged, QWidget *parent)
    : QComboBox(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A chosen locale goes before the language on screen.
  const QString current = welcomeLanguagePreselection(locale ? locale->languageCode() : shownLanguage);
  for (const WelcomeLanguage &language : welcomeLanguages()) {
    addItem(materialIcon(QStringLiteral("language"), palette().color(QPalette::WindowText), 18),
            QString::fromUtf8(language.name), QString::fromLatin1(language.code));
    // The entry just added is the last one: a match on the third gives index 2.
    if (current == QLatin1String(language.code)) setCurrentIndex(count() - 1);
  }
  // `activated` fires only for the user's own pick, so the preselection above is not reported as a
  // change.
  connect(this, &QComboBox::activated, this, [this, onChanged = std::move(onChanged)](int index) {
    const QString code = itemData(index).toString();
    if (!code.isEmpty() && onChanged) onChanged(LocaleId(code));
  });
}
