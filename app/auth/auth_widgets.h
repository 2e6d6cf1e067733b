#pragma once
// The pieces the sign-in screens share: the page frame (title bar with the chrome actions over a
// centred, scrollable column), the main button with its busy state, the "or" divider, the password
// field with its eye button, the consent check box with its document link, and the colours.
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <utility>

#include "app/startup/app_chrome.h"
#include "app/auth/auth_screen_context.h"
#include "app/auth/legal_documents.h"

class AppLocalizations;
class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The message table of the widget's localisation scope, looked up at each use: the scope
// replaces its table when the language changes.
const AppLocalizations &authTexts(const QWidget *widget);
QColor authErrorColor(const QWidget *widget);
QColor authMutedColor(const QWidget *widget);

class AuthPage : public QWidget {
  Q_OBJECT
 public:
  // `titleWordmark` > 0: the wordmark of that size is the title instead of `title`.
  AuthPage(const AppChrome &chrome, const QString &title, int maxWidth, QWidget *parent, double titleWordmark = 0);
  QVBoxLayout *column() const { return _column; }
  // A back arrow at the left of the title bar.
  void setBack(std::function<void()> onBack);
  void addWordmark(double size);
  QLabel *addText(const QString &text, bool muted = true, bool centred = true);
  // The error line: hidden while empty.
  QLabel *addErrorLine();
  void addSpacing(int pixels);

 private:
  QVBoxLayout *_column;
  QToolButton *_back;
};

// Shows `text`, or a small busy indicator instead while busy (and is then disabled).
class BusyButton : public QPushButton {
  Q_OBJECT
 public:
  BusyButton(const QString &text, bool outlined, QWidget *parent = nullptr);
  void setBusy(bool busy);
  bool busy() const { return _busy; }
  // Enabled exactly when `enabled` holds and it is not busy.
  void setAllowed(bool allowed);

 private:
  QString _text;
  bool _busy = false;
  bool _allowed = true;
};

// "or" between two rules.
class OrDivider : public QWidget {
  Q_OBJECT
 public:
  explicit OrDivider(const QString &text, QWidget *parent = nullptr);
};

// A password field with the lock icon and an eye button that shows or hides the text.
class PasswordField : public QLineEdit {
  Q_OBJECT
 public:
  PasswordField(const QString &placeholder, QWidget *parent = nullptr);
  QToolButton *eyeButton() const { return _eye; }

 private:
  QToolButton *_eye;
};

// A link-styled button.
QPushButton *makeLinkButton(const QString &text, QWidget *parent);

// A compact check box and a sentence whose "$doc" part is a link to the document.
class ConsentCheck : public QWidget {
  Q_OBJECT
 public:
  ConsentCheck(const QString &label, const QString &linkText, std::function<void()> openDocument, QWidget *parent = nullptr);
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
// documents' pages for `language` through the context.
std::pair<ConsentCheck *, ConsentCheck *> makeLegalConsentChecks(const AuthScreenContext &context, const QString &language,
                                                                QWidget *parent);

// A transient message at the centre of the window (the screens' "snack bar").
void showAuthMessage(QWidget *context, const QString &text, class Clock &clock);
