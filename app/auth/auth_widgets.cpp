/*
 * Supplies the shared parts of the sign-in screens in such a way that language and theme can
 * change while they are open. followChrome() runs a function once and keeps it in a child object
 * of the widget; reapplyChrome() later finds these objects under a root and runs their functions
 * again. The helpers for texts, placeholders and icons are built on that pair, and so are the
 * changing parts of the page, divider, password field and consent check. Typed text and ticked
 * boxes survive because the widgets holding them stay.
 */
#include "app/auth/auth_widgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/app_chrome_actions.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/shell_dialogs.h"

namespace detail_auth_widgets {

// Lightness runs from 0 to 255: a window colour of #202020 gives 32 and is dark, #fafafa gives 250
// and is light.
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
    // Cleared before the base handler, which emits linkActivated and so sets the flag. Clearing it
    // afterwards would make a click on the link flip the box as well.
    _linkOpened = false;
    QLabel::mouseReleaseEvent(event);
    // A press that is dragged off the sentence before the release does nothing.
    if (event->button() == Qt::LeftButton && !_linkOpened && rect().contains(event->position().toPoint()))
      _onSentenceClicked();
    event->accept();  // handled here: the check box must not flip a second time
  }

 private:
  std::function<void()> _onSentenceClicked;
  bool _linkOpened = false;
};

// One kept function of a widget; a child of it, so it goes with the widget.
class ChromeFollower : public QObject {
 public:
  ChromeFollower(std::function<void(const AppChrome &)> apply, QObject *owner) : QObject(owner), apply(std::move(apply)) {}
  std::function<void(const AppChrome &)> apply;
};

}  // namespace detail_auth_widgets

// The function is called for as long as the owner lives, so whatever it captures by pointer must
// live at least as long.
void followChrome(QWidget *owner, const AppChrome &chrome, std::function<void(const AppChrome &)> apply) {
  apply(chrome);
  new detail_auth_widgets::ChromeFollower(std::move(apply), owner);
}

// The empty chrome is only a filler: these functions ignore it and read the palette and
// translations from their widgets.
void followTexts(QWidget *owner, std::function<void()> apply) {
  followChrome(owner, AppChrome{}, [apply = std::move(apply)](const AppChrome &) { apply(); });
}

// The followers read palette and translations as they stand at this call, so both must have
// changed before it.
void reapplyChrome(QWidget *root, const AppChrome &chrome) {
  // A function may replace widgets (and their functions) while the others run.
  QList<QPointer<detail_auth_widgets::ChromeFollower>> followers;
  // ChromeFollower has no Q_OBJECT macro, so findChildren() cannot pick it by type; the
  // dynamic_cast does. The root's own functions are found too, being children of the root.
  for (QObject *child : root->findChildren<QObject *>())
    if (auto *follower = dynamic_cast<detail_auth_widgets::ChromeFollower *>(child)) followers << follower;
  for (const auto &follower : followers)
    if (follower) follower->apply(chrome);
}

void followText(QLabel *label, AuthText text) {
  followTexts(label, [label, text = std::move(text)] { label->setText(text(authTexts(label))); });
}

void followText(QAbstractButton *button, AuthText text) {
  followTexts(button, [button, text = std::move(text)] {
    // A busy button shows no text. setLabel() only stores the new one then, where setText() would
    // draw it together with the ring.
    if (auto *busy = qobject_cast<BusyButton *>(button)) busy->setLabel(text(authTexts(button)));
    else button->setText(text(authTexts(button)));
  });
}

void followPlaceholder(QLineEdit *field, AuthText text) {
  followTexts(field, [field, text = std::move(text)] { field->setPlaceholderText(text(authTexts(field))); });
}

const AppLocalizations &authTexts(const QWidget *widget) { return AppLocalizations::of(widget); }

// A role set here no longer follows the parent's palette, so callers whose colour must follow the
// theme run this inside followTexts().
void setInkColor(QWidget *widget, const QColor &colour) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, colour);
  widget->setPalette(p);
}

QColor authErrorColor(const QWidget *widget) { return widget->palette().color(QPalette::BrightText); }

QColor authMutedColor(const QWidget *widget) {
  // The theme's muted text colour, as the other pages' muted texts take it.
  return widget->palette().color(QPalette::PlaceholderText);
}

AuthPage::AuthPage(const AppChrome &chrome, AuthText title, int maxWidth, QWidget *parent, double titleWordmark)
    : QWidget(parent) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("authTitleBar"));
  auto *barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 6, 8, 6);
  _back = new QToolButton(bar);
  _back->setObjectName(QStringLiteral("authBack"));
  _back->setAutoRaise(true);
  // Stays hidden until setBack() gives it something to do.
  _back->hide();
  barLayout->addWidget(_back);
  // A wordmark size above 0 takes the place of the title, and the title text is then not used.
  if (titleWordmark > 0) {
    // The wordmark follows the palette itself.
    barLayout->addWidget(new MarlowenWordmark(titleWordmark, chrome.isDark, palette().color(QPalette::WindowText), bar));
  } else {
    auto *label = new QLabel(bar);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 1.25);
    label->setFont(f);
    label->setObjectName(QStringLiteral("authTitle"));
    if (title) followText(label, std::move(title));
    barLayout->addWidget(label);
  }
  barLayout->addStretch(1);
  // The chrome actions show the chosen language and theme: they are made anew for each.
  followChrome(bar, chrome, [this, bar, barLayout, actions = QPointer<AppChromeActions>()](const AppChrome &now) mutable {
    // Read inside the function, because the palette may differ at each run.
    const QColor ink = palette().color(QPalette::WindowText);
    _back->setIcon(materialIcon(QStringLiteral("arrow_back"), ink, 22));
    auto *next = new AppChromeActions(now, ink, bar);
    // Null on the first run, when there is nothing to replace. Later the new buttons take over the
    // old ones' place in the bar.
    if (actions) {
      barLayout->replaceWidget(actions, next);
      // Later: the change may come from a click on the old buttons.
      actions->hide();
      // Leaves the tree at once, so a search under the page does not find it while it waits for
      // deletion. It is hidden first because a widget without a parent is a window.
      actions->setParent(nullptr);
      actions->deleteLater();
    } else {
      barLayout->addWidget(next);
    }
    // Remembered in the function itself, which followChrome() stores after this first run, so the
    // next change knows what to replace.
    actions = next;
  });
  outer->addWidget(bar);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *canvas = new QWidget(scroll);
  auto *row = new QHBoxLayout(canvas);
  // The two outer stretches centre the column once it reaches its maximum: with maxWidth 400 in a
  // canvas of 1000 pixels, roughly 300 remain on each side.
  row->addStretch(1);
  auto *body = new QWidget(canvas);
  body->setMaximumWidth(maxWidth);
  // Keeps the minimum from exceeding the maximum: a maxWidth of 280 gives 280, one of 400 gives
  // 320.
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

// Call this once per page: a second call adds its function beside the first, and a click would run
// both.
void AuthPage::setBack(std::function<void()> onBack) {
  _back->show();
  connect(_back, &QToolButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
}

void AuthPage::addWordmark(double size) {
  auto *mark = new MarlowenWordmark(size, detail_auth_widgets::isDarkWidget(this), palette().color(QPalette::WindowText), this);
  _column->addWidget(mark, 0, Qt::AlignHCenter);
}

QLabel *AuthPage::addText(AuthText text, bool muted, bool centred) {
  auto *label = new QLabel(this);
  label->setWordWrap(true);
  if (centred) label->setAlignment(Qt::AlignHCenter);
  followText(label, std::move(text));
  // setInkColor() fixes the colour on the label, so it has to be repeated or a theme change would
  // leave the old one.
  if (muted) followTexts(label, [this, label] { setInkColor(label, authMutedColor(this)); });
  _column->addWidget(label);
  return label;
}

// Hidden, the line takes no room until the caller sets a text and shows it. Only its colour
// follows the chrome; the text is the caller's to renew.
QLabel *AuthPage::addErrorLine() {
  auto *label = new QLabel(this);
  label->setWordWrap(true);
  label->setObjectName(QStringLiteral("authError"));
  followTexts(label, [this, label] { setInkColor(label, authErrorColor(this)); });
  label->hide();
  _column->addWidget(label);
  return label;
}

void AuthPage::addSpacing(int pixels) { _column->addSpacing(pixels); }

BusyButton::BusyButton(const QString &text, bool outlined, QWidget *parent) : QPushButton(text, parent), _text(text) {
  setMinimumHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setObjectName(outlined ? QStringLiteral("outlinedButton") : QStringLiteral("filledButton"));
  // Disabled, both take the window's disabled look (a faint label that still reads, on a faint
  // tint of the page): a grey of their own was grey on grey in the light theme and a light slab
  // in the dark one.
  auto *centre = new QHBoxLayout(this);
  centre->setContentsMargins(0, 0, 0, 0);
  _ring = new BusyRing(20, this, 2.5);
  _ring->setObjectName(QStringLiteral("busyRing"));
  _ring->hide();
  centre->addWidget(_ring, 0, Qt::AlignCenter);
  setButtonKind(this, outlined ? ButtonKind::outlined : ButtonKind::filled);
}

// The label gives way to the ring and comes back from _text. Busy and allowed are kept apart:
// after setAllowed(false) during the work, setBusy(false) leaves the button disabled.
void BusyButton::setBusy(bool busy) {
  _busy = busy;
  setText(busy ? QString() : _text);
  setEnabled(_allowed && !_busy);
  paintRing();
  _ring->setVisible(busy);
}

void BusyButton::changeEvent(QEvent *event) {
  QPushButton::changeEvent(event);
  // The ring holds a copy of a button colour, which is out of date once the palette changes.
  if (event->type() == QEvent::PaletteChange && _ring) paintRing();
}

void BusyButton::paintRing() {
  // The ring turns in the busy (disabled) button's label colour, which reads on its face.
  QPalette p = _ring->palette();
  p.setColor(QPalette::Highlight, palette().color(QPalette::Disabled, QPalette::ButtonText));
  _ring->setPalette(p);
}

void BusyButton::setLabel(const QString &text) {
  _text = text;
  // While busy the new label waits in _text, so a language changed during the work shows when
  // setBusy(false) restores it.
  if (!_busy) setText(text);
}

void BusyButton::setAllowed(bool allowed) {
  _allowed = allowed;
  setEnabled(_allowed && !_busy);
}

OrDivider::OrDivider(AuthText text, QWidget *parent) : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 12, 0, 12);
  row->setSpacing(12);
  // Used for both sides; their equal stretch keeps the label in the middle.
  auto rule = [this] {
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain line frame draws in the window text colour: the outline variant goes there.
    followTexts(line, [this, line] { setInkColor(line, palette().color(QPalette::Mid)); });
    return line;
  };
  row->addWidget(rule(), 1);
  auto *label = new QLabel(this);
  followText(label, std::move(text));
  followTexts(label, [this, label] { setInkColor(label, authMutedColor(this)); });
  row->addWidget(label);
  row->addWidget(rule(), 1);
}

PasswordField::PasswordField(AuthText placeholder, QWidget *parent) : QLineEdit(parent) {
  followPlaceholder(this, std::move(placeholder));
  setEchoMode(QLineEdit::Password);
  setMinimumHeight(40);
  // The action is made once with an empty icon, and the follower below fills it. Making it inside
  // the follower would add another lock at each change.
  QAction *lock = addAction(QIcon(), QLineEdit::LeadingPosition);
  followTexts(this, [this, lock] { lock->setIcon(materialIcon(QStringLiteral("lock"), authMutedColor(this), 20)); });
  _eye = new QToolButton(this);
  _eye->setAutoRaise(true);
  // Otherwise the button would take over the field's text cursor.
  _eye->setCursor(Qt::ArrowCursor);
  _eye->setObjectName(QStringLiteral("passwordEye"));
  // The icon depends on both the echo mode and the theme, so the click and the follower share this
  // function.
  auto refresh = [this] {
    _eye->setIcon(materialIcon(echoMode() == QLineEdit::Password ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                               authMutedColor(this), 20));
  };
  followTexts(this, refresh);
  connect(_eye, &QToolButton::clicked, this, [this, refresh] {
    setEchoMode(echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    refresh();
  });
  // The widget action places the button itself inside the field and takes ownership of it.
  auto *action = new QWidgetAction(this);
  action->setDefaultWidget(_eye);
  addAction(action, QLineEdit::TrailingPosition);
}

void addLanguageDropdown(AuthPage *page, const AppChrome &chrome) {
  auto *dropdown = new LanguageDropdown(chrome.locale, authLanguage(page), [chrome](const LocaleId &locale) {
    if (chrome.onLocaleChanged) chrome.onLocaleChanged(locale);
  }, page);
  page->column()->addWidget(dropdown);
  followChrome(dropdown, chrome, [dropdown](const AppChrome &now) {
    // Without a chosen locale, the language in force around the dropdown is selected.
    const QString shown = welcomeLanguagePreselection(now.locale ? now.locale->languageCode() : authLanguage(dropdown));
    const int index = dropdown->findData(shown);
    // findData() answers -1 for a language that is not in the list, and the selection then stays
    // as it is.
    if (index >= 0) dropdown->setCurrentIndex(index);
    for (int i = 0; i < dropdown->count(); ++i)
      dropdown->setItemIcon(i, materialIcon(QStringLiteral("language"), dropdown->palette().color(QPalette::WindowText), 18));
  });
}

void addFieldIcon(QLineEdit *field, const QString &icon) {
  QAction *action = field->addAction(QIcon(), QLineEdit::LeadingPosition);
  // The colour is drawn into the icon, so a new theme needs a new icon.
  followTexts(field, [field, action, icon] { action->setIcon(materialIcon(icon, authMutedColor(field), 20)); });
}

void addButtonIcon(QAbstractButton *button, const QString &icon) {
  followTexts(button, [button, icon] { button->setIcon(materialIcon(icon, button->palette().color(QPalette::ButtonText), 20)); });
}

QPushButton *makeLinkButton(AuthText text, QWidget *parent) {
  auto *button = new QPushButton(parent);
  followText(button, std::move(text));
  button->setCursor(Qt::PointingHandCursor);
  button->setObjectName(QStringLiteral("linkButton"));
  setButtonKind(button, ButtonKind::text);
  button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px; }"));
  return button;
}

ConsentCheck::ConsentCheck(AuthText label, AuthText linkText, std::function<void()> openDocument, QWidget *parent)
    : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  _box = new QCheckBox(this);
  row->addWidget(_box, 0, Qt::AlignTop);
  _text = new detail_auth_widgets::ConsentSentence([this] { _box->setChecked(!_box->isChecked()); }, this);
  _text->setWordWrap(true);
  _text->setTextFormat(Qt::RichText);
  followTexts(_text, [this, label = std::move(label), linkText = std::move(linkText)] {
    const AppLocalizations &t = authTexts(this);
    const QStringList pieces = splitConsentLabel(label(t));
    // The translations are escaped, so a "<" or "&" in them shows as itself. The arg() call
    // applies only to the link's opening tag, which leaves a "%1" in a translation untouched. Both
    // pieces must exist, even if one is empty.
    _text->setText(pieces[0].toHtmlEscaped() +
                   QStringLiteral("<a href=\"doc\" style=\"text-decoration:underline;color:%1\">").arg(palette().color(QPalette::Highlight).name()) +
                   linkText(t).toHtmlEscaped() + QStringLiteral("</a>") + pieces[1].toHtmlEscaped());
  });
  _text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The href "doc" is no address; it only makes the label emit linkActivated, and the document is
  // opened here.
  connect(_text, &QLabel::linkActivated, this, [openDocument = std::move(openDocument)] { openDocument(); });
  row->addWidget(_text, 1, Qt::AlignTop);
  // Clicks on the box, the sentence or the gap and calls to setValue() all end in this signal,
  // which is sent only when the value really changes.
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
  // A widget outside any localization scope gets English.
  return scope ? scope->locale().languageCode() : QStringLiteral("en");
}

std::pair<ConsentCheck *, ConsentCheck *> makeLegalConsentChecks(const AuthScreenContext &context, QWidget *parent) {
  const auto opener = [open = context.openUrl, base = context.legalBaseUrl, parent](LegalDoc doc) {
    // The language is looked up at the click, so the document matches the language of that moment,
    // not the one in force when the check was made.
    return [open, base, parent, doc] {
      if (open) open(QUrl(legalUrl(base, authLanguage(parent), doc)));
    };
  };
  // Passed to the translations in place of a document name, so it stays in the sentence as the
  // mark where the link belongs.
  const QString doc = QStringLiteral("$doc");
  return {new ConsentCheck([doc](const AppLocalizations &t) { return t.consentTerms(doc); }, &AppLocalizations::termsOfService,
                           opener(LegalDoc::terms), parent),
          new ConsentCheck([doc](const AppLocalizations &t) { return t.consentPrivacy(doc); }, &AppLocalizations::privacyPolicy,
                           opener(LegalDoc::privacy), parent)};
}

void showAuthMessage(QWidget *context, const QString &text, Clock &clock) {
  // The message goes on the window, not on the calling page, which the gate may be about to
  // replace.
  QWidget *host = context->window() ? context->window() : context;
  showCenteredFlash(host, text, clock);
}
