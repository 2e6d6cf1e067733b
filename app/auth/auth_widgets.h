#pragma once
// The pieces the sign-in screens share: the page frame (title bar with the chrome actions over a
// centred, scrollable column), the main button with its busy state, the "or" divider, the password
// field with its eye button, the consent check box with its document link, and the colours.
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <utility>

#include "app/widgets/app_chrome.h"
#include "app/auth/auth_screen_context.h"
#include "app/auth/legal_documents.h"

class AppLocalizations;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The message table of the widget's localisation scope, looked up at each use: the scope
// replaces its table when the language changes.
const AppLocalizations &authTexts(const QWidget *widget);
QColor authErrorColor(const QWidget *widget);
QColor authMutedColor(const QWidget *widget);
// Sets the ink of a label or rule.
void setInkColor(QWidget *widget, const QColor &colour);

// A language or theme change restyles the open sign-in screens in place: rebuilding them would
// drop what was typed and the state of a running step (an enrolment's recovery codes). So every
// text and colour of a screen is set by a function kept with its widget, run at once and again by
// `reapplyChrome` (the function dies with the widget).
void followChrome(QWidget *owner, const AppChrome &chrome, std::function<void(const AppChrome &)> apply);
void followTexts(QWidget *owner, std::function<void()> apply);
// Runs every kept function of the widgets under `root`, after the message table and palette changed.
void reapplyChrome(QWidget *root, const AppChrome &chrome);
// A message of the current table (a member such as `&AppLocalizations::signIn`).
using AuthText = std::function<QString(const AppLocalizations &)>;
void followText(QLabel *label, AuthText text);
void followText(QAbstractButton *button, AuthText text);
void followPlaceholder(QLineEdit *field, AuthText text);

class AuthPage : public QWidget {
  Q_OBJECT
 public:
  // `titleWordmark` > 0: the wordmark of that size is the title instead of `title`.
  // `panelHeight` > 0: the column sits in a section panel at least that high, centred both ways.
  AuthPage(const AppChrome &chrome, AuthText title, int maxWidth, QWidget *parent, double titleWordmark = 0,
           int panelHeight = 0);
  QVBoxLayout *column() const { return _column; }
  // A back arrow at the left of the title bar.
  void setBack(std::function<void()> onBack);
  void addWordmark(double size);
  QLabel *addText(AuthText text, bool muted = true, bool centred = true);
  // The error line: hidden while empty.
  QLabel *addErrorLine();
  void addSpacing(int pixels);

 private:
  QVBoxLayout *_column;
  QToolButton *_back;
};

// Shows `text`, or a small busy indicator instead while busy (and is then disabled).
class BusyRing;

class BusyButton : public QPushButton {
  Q_OBJECT
 public:
  BusyButton(const QString &text, bool outlined, QWidget *parent = nullptr);
  void setBusy(bool busy);
  bool busy() const { return _busy; }
  // The text shown while not busy.
  void setLabel(const QString &text);
  // Enabled exactly when `enabled` holds and it is not busy.
  void setAllowed(bool allowed);
  // The small turning ring shown instead of the label while busy.
  BusyRing *ring() const { return _ring; }

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void paintRing();

  QString _text;
  bool _busy = false;
  bool _allowed = true;
  BusyRing *_ring = nullptr;
};

// "or" between two rules.
class OrDivider : public QWidget {
  Q_OBJECT
 public:
  explicit OrDivider(AuthText text, QWidget *parent = nullptr);
};

// A password field with the lock icon and an eye button that shows or hides the text.
class PasswordField : public QLineEdit {
  Q_OBJECT
 public:
  PasswordField(AuthText placeholder, QWidget *parent = nullptr);
  QToolButton *eyeButton() const { return _eye; }

 private:
  QToolButton *_eye;
};

// The form drop-down of the languages below the page's wordmark; it shows the chosen language.
void addLanguageDropdown(AuthPage *page, const AppChrome &chrome);
// A muted icon at the start of the field, and the icon of a button, in the ink of the theme.
void addFieldIcon(QLineEdit *field, const QString &icon);
void addButtonIcon(QAbstractButton *button, const QString &icon);

// A link-styled button.
QPushButton *makeLinkButton(AuthText text, QWidget *parent);

// A compact check box and a sentence whose "$doc" part is a link to the document.
class ConsentCheck : public QWidget {
  Q_OBJECT
 public:
  // `label` holds "$doc" where the link `linkText` stands.
  ConsentCheck(AuthText label, AuthText linkText, std::function<void()> openDocument, QWidget *parent = nullptr);
  bool value() const;
  void setValue(bool value);
  QCheckBox *box() const { return _box; }
  QLabel *sentence() const { return _text; }

 Q_SIGNALS:
  void changed(bool value);

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  QCheckBox *_box;
  QLabel *_text;
};

// The language code of the widget's interface ("en" when it has no localisation scope).
QString authLanguage(const QWidget *widget);

// The two consent lines of the legal documents (terms, then privacy); their links open the
// documents' pages in the language shown at the time of the click, through the context.
std::pair<ConsentCheck *, ConsentCheck *> makeLegalConsentChecks(const AuthScreenContext &context, QWidget *parent);

// A transient message at the centre of the window (the screens' "snack bar").
void showAuthMessage(QWidget *context, const QString &text, class Clock &clock);
