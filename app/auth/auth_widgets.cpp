#include "app/auth/auth_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/material_icons.h"
#include "app/widgets/app_chrome_actions.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/shell_dialogs.h"

namespace detail_auth_widgets {

bool isDarkWidget(const QWidget *widget) { return widget->palette().color(QPalette::Window).lightness() < 128; }

// The consent sentence: the label takes the clicks for its link, so a click that opened no link
// is handed on as a tap on the sentence.
class ConsentSentence : public QLabel {
 public:
  ConsentSentence(std::function<void()> onSentenceClicked, QWidget *parent)
      : QLabel(parent), _onSentenceClicked(std::move(onSentenceClicked)) {
    connect(this, &QLabel::linkActivated, this, [this] { _linkOpened = true; });
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    _linkOpened = false;
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !_linkOpened && rect().contains(event->position().toPoint()))
      _onSentenceClicked();
    event->accept();  // handled here: the check box must not flip a second time
  }

 private:
  std::function<void()> _onSentenceClicked;
  bool _linkOpened = false;
};

}  // namespace detail_auth_widgets

const AppLocalizations &authTexts(const QWidget *widget) { return AppLocalizations::of(widget); }

QColor authErrorColor(const QWidget *widget) {
  return detail_auth_widgets::isDarkWidget(widget) ? QColor(0xF2, 0xB8, 0xB5) : QColor(0xB3, 0x26, 0x1E);
}

QColor authMutedColor(const QWidget *widget) {
  QColor c = widget->palette().color(QPalette::WindowText);
  c.setAlphaF(0.65f);
  return c;
}

AuthPage::AuthPage(const AppChrome &chrome, const QString &title, int maxWidth, QWidget *parent, double titleWordmark)
    : QWidget(parent) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("authTitleBar"));
  auto *barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 6, 8, 6);
  _back = new QToolButton(bar);
  _back->setIcon(materialIcon(QStringLiteral("arrow_back"), palette().color(QPalette::WindowText), 22));
  _back->setAutoRaise(true);
  _back->hide();
  barLayout->addWidget(_back);
  if (titleWordmark > 0) {
    barLayout->addWidget(new MarlowenWordmark(titleWordmark, chrome.isDark, palette().color(QPalette::WindowText), bar));
  } else {
    auto *label = new QLabel(title, bar);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 1.25);
    label->setFont(f);
    label->setObjectName(QStringLiteral("authTitle"));
    barLayout->addWidget(label);
  }
  barLayout->addStretch(1);
  barLayout->addWidget(new AppChromeActions(chrome, palette().color(QPalette::WindowText), bar));
  outer->addWidget(bar);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *canvas = new QWidget(scroll);
  auto *row = new QHBoxLayout(canvas);
  row->addStretch(1);
  auto *body = new QWidget(canvas);
  body->setMaximumWidth(maxWidth);
  body->setMinimumWidth(std::min(maxWidth, 320));
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  _column = new QVBoxLayout(body);
  _column->setContentsMargins(24, 24, 24, 24);
  _column->setSpacing(12);
  row->addWidget(body, 100);
  row->addStretch(1);
  scroll->setWidget(canvas);
  outer->addWidget(scroll, 1);
}

void AuthPage::setBack(std::function<void()> onBack) {
  _back->show();
  connect(_back, &QToolButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
}

void AuthPage::addWordmark(double size) {
  auto *mark = new MarlowenWordmark(size, detail_auth_widgets::isDarkWidget(this), palette().color(QPalette::WindowText), this);
  _column->addWidget(mark, 0, Qt::AlignHCenter);
}

QLabel *AuthPage::addText(const QString &text, bool muted, bool centred) {
  auto *label = new QLabel(text, this);
  label->setWordWrap(true);
  if (centred) label->setAlignment(Qt::AlignHCenter);
  if (muted) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, authMutedColor(this));
    label->setPalette(p);
  }
  _column->addWidget(label);
  return label;
}

QLabel *AuthPage::addErrorLine() {
  auto *label = new QLabel(this);
  label->setWordWrap(true);
  label->setObjectName(QStringLiteral("authError"));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, authErrorColor(this));
  label->setPalette(p);
  label->hide();
  _column->addWidget(label);
  return label;
}

void AuthPage::addSpacing(int pixels) { _column->addSpacing(pixels); }

BusyButton::BusyButton(const QString &text, bool outlined, QWidget *parent) : QPushButton(text, parent), _text(text) {
  setMinimumHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setObjectName(outlined ? QStringLiteral("outlinedButton") : QStringLiteral("filledButton"));
  if (outlined) {
    setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid palette(mid); }"
                                 "QPushButton:disabled { color: palette(mid); }"));
  } else {
    setProperty("filled", true);
    setStyleSheet(QStringLiteral("QPushButton:disabled { background: palette(midlight); color: palette(mid); }"));
  }
}

void BusyButton::setBusy(bool busy) {
  _busy = busy;
  setText(busy ? QStringLiteral("⋯") : _text);
  setEnabled(_allowed && !_busy);
}

void BusyButton::setAllowed(bool allowed) {
  _allowed = allowed;
  setEnabled(_allowed && !_busy);
}

OrDivider::OrDivider(const QString &text, QWidget *parent) : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 12, 0, 12);
  row->setSpacing(12);
  auto rule = [this] {
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, authMutedColor(this).lighter(130));
    line->setPalette(p);
    return line;
  };
  row->addWidget(rule(), 1);
  auto *label = new QLabel(text, this);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, authMutedColor(this));
  label->setPalette(p);
  row->addWidget(label);
  row->addWidget(rule(), 1);
}

PasswordField::PasswordField(const QString &placeholder, QWidget *parent) : QLineEdit(parent) {
  setPlaceholderText(placeholder);
  setEchoMode(QLineEdit::Password);
  setMinimumHeight(40);
  addAction(materialIcon(QStringLiteral("lock"), authMutedColor(this), 20), QLineEdit::LeadingPosition);
  _eye = new QToolButton(this);
  _eye->setAutoRaise(true);
  _eye->setCursor(Qt::ArrowCursor);
  _eye->setObjectName(QStringLiteral("passwordEye"));
  auto refresh = [this] {
    _eye->setIcon(materialIcon(echoMode() == QLineEdit::Password ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                               authMutedColor(this), 20));
  };
  refresh();
  connect(_eye, &QToolButton::clicked, this, [this, refresh] {
    setEchoMode(echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    refresh();
  });
  auto *action = new QWidgetAction(this);
  action->setDefaultWidget(_eye);
  addAction(action, QLineEdit::TrailingPosition);
}

QPushButton *makeLinkButton(const QString &text, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setObjectName(QStringLiteral("linkButton"));
  button->setProperty("textButton", true);
  button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px; } QPushButton:disabled { color: palette(mid); }"));
  return button;
}

ConsentCheck::ConsentCheck(const QString &label, const QString &linkText, std::function<void()> openDocument, QWidget *parent)
    : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  _box = new QCheckBox(this);
  row->addWidget(_box, 0, Qt::AlignTop);
  const QStringList pieces = splitConsentLabel(label);
  _text = new detail_auth_widgets::ConsentSentence([this] { _box->setChecked(!_box->isChecked()); }, this);
  _text->setWordWrap(true);
  _text->setTextFormat(Qt::RichText);
  _text->setText(pieces[0].toHtmlEscaped() + QStringLiteral("<a href=\"doc\" style=\"text-decoration:underline;color:%1\">").arg(palette().color(QPalette::Highlight).name()) +
                 linkText.toHtmlEscaped() + QStringLiteral("</a>") + pieces[1].toHtmlEscaped());
  _text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(_text, &QLabel::linkActivated, this, [openDocument = std::move(openDocument)] { openDocument(); });
  row->addWidget(_text, 1, Qt::AlignTop);
  connect(_box, &QCheckBox::toggled, this, &ConsentCheck::changed);
}

bool ConsentCheck::value() const { return _box->isChecked(); }
void ConsentCheck::setValue(bool value) { _box->setChecked(value); }

void ConsentCheck::mouseReleaseEvent(QMouseEvent *event) {
  // A tap between the box and the sentence flips the box too.
  if (event->button() == Qt::LeftButton) _box->setChecked(!_box->isChecked());
  QWidget::mouseReleaseEvent(event);
}

QString authLanguage(const QWidget *widget) {
  LocalizationScope *scope = LocalizationScope::of(widget);
  return scope ? scope->locale().languageCode() : QStringLiteral("en");
}

std::pair<ConsentCheck *, ConsentCheck *> makeLegalConsentChecks(const AuthScreenContext &context, const QString &language,
                                                                QWidget *parent) {
  const auto opener = [open = context.openUrl, base = context.legalBaseUrl, language](LegalDoc doc) {
    return [open, base, language, doc] {
      if (open) open(QUrl(legalUrl(base, language, doc)));
    };
  };
  const AppLocalizations &t = authTexts(parent);
  return {new ConsentCheck(t.consentTerms(QStringLiteral("$doc")), t.termsOfService(), opener(LegalDoc::terms), parent),
          new ConsentCheck(t.consentPrivacy(QStringLiteral("$doc")), t.privacyPolicy(), opener(LegalDoc::privacy), parent)};
}

void showAuthMessage(QWidget *context, const QString &text, Clock &clock) {
  QWidget *host = context->window() ? context->window() : context;
  showCenteredFlash(host, text, clock);
}
