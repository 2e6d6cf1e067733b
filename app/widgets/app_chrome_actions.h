#pragma once
// The language choice and the light/dark toggle of the screens before sign-in, and the form
// drop-down of the seven languages.
#include <QComboBox>
#include <QWidget>

#include "app/widgets/app_chrome.h"

class QToolButton;

// A row of two buttons: a language menu (the chosen language marked) and the theme toggle.
class AppChromeActions : public QWidget {
  Q_OBJECT
 public:
  // `iconColor`: the ink of the surface the buttons sit on.
  AppChromeActions(AppChrome chrome, const QColor &iconColor, QWidget *parent = nullptr);
  QToolButton *languageButton() const { return _language; }
  QToolButton *themeButton() const { return _theme; }

 private:
  AppChrome _chrome;
  QToolButton *_language;
  QToolButton *_theme;
};

// The seven languages in a form drop-down; English is selected for a language not among them.
class LanguageDropdown : public QComboBox {
  Q_OBJECT
 public:
  // `locale` none: the language in effect where the drop-down is shown (`shownLanguage`).
  LanguageDropdown(const std::optional<LocaleId> &locale, const QString &shownLanguage,
                   std::function<void(const LocaleId &)> onChanged, QWidget *parent = nullptr);
};
