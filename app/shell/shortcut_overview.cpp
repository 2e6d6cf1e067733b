/*
 * Builds the sheet that lists the app's keyboard shortcuts. Keys are written once in a neutral
 * spelling such as "Ctrl+Shift+F", and platformKeys turns them into Mac symbols or translated key
 * names. showShortcutOverview takes the groups, lays out each row as a key cap beside a wrapping
 * description and puts them all into a FadeScroll, whose edge hints show that more rows lie above
 * or below. Outside Apple platforms the find-and-replace key is read from the editor's commands;
 * the other keys are fixed text, so a changed binding needs its row changed here too.
 */
#include "app/shell/shortcut_overview.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/editing/note_find_bar.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"

QString macKeys(const QString &keys) {
  QString out = keys;
  out.replace(QStringLiteral("Ctrl"), QStringLiteral("\u2318"));
  out.replace(QStringLiteral("Alt"), QStringLiteral("\u2325"));
  out.replace(QStringLiteral("Shift"), QStringLiteral("\u21E7"));
  return out;
}

QString platformKeys(const AppLocalizations &texts, const QString &keys) {
#ifdef Q_OS_APPLE
  (void)texts;
  return macKeys(keys);
#else
  // Built once and reused. The word boundaries keep a key name inside a longer word untouched; Alt
  // and Tab are not in the list and stay as written.
  static const QRegularExpression names(QStringLiteral("\\b(Ctrl|Shift|Enter)\\b"));
  QString out;
  qsizetype done = 0;
  // Copies the text between matches and swaps each match for its translation. For "Ctrl+B" the
  // match covers 0 to 4, `done` becomes 4 and the tail "+B" is added after the loop. Going through
  // the input once means a translated name is not searched again, and text without a match comes
  // back unchanged.
  for (const QRegularExpressionMatch &m : names.globalMatch(keys)) {
    out += keys.mid(done, m.capturedStart() - done);
    const QString name = m.captured(1);
    out += name == QLatin1String("Ctrl") ? texts.keyCtrl() : name == QLatin1String("Shift") ? texts.keyShift() : texts.keyEnter();
    done = m.capturedEnd();
  }
  return out + keys.mid(done);
#endif
}

// Turns an editor binding into the spelling platformKeys expects: "ctrl+shift+h" gives
// "Ctrl+Shift+H". Case and spaces around a part do not matter, and cmd and meta count as Ctrl.
// Other parts are capitalised, so "enter" becomes "Enter", which platformKeys can then translate.
QString keyTextOfBinding(const QString &command) {
  QStringList parts;
  for (const QString &part : command.split(QLatin1Char('+'))) {
    const QString p = part.trimmed().toLower();
    if (p == QLatin1String("ctrl") || p == QLatin1String("cmd") || p == QLatin1String("meta")) parts.append(QStringLiteral("Ctrl"));
    else if (p == QLatin1String("alt")) parts.append(QStringLiteral("Alt"));
    else if (p == QLatin1String("shift")) parts.append(QStringLiteral("Shift"));
    else parts.append(p.size() == 1 ? p.toUpper() : p.left(1).toUpper() + p.mid(1));
  }
  return parts.join(QLatin1Char('+'));
}

namespace detail_shortcut_overview {

// The find-and-replace key as the editor binds it on this platform.
QString findReplaceKeys(const AppLocalizations &texts) {
#ifdef Q_OS_APPLE
  (void)texts;
  return QStringLiteral("\u2325\u2318F");
#else
  // Finds the command by its key string, which has to match the editor's word for word. The first
  // match wins; without one the row remains in the list with empty keys.
  for (const CommandShortcutEventPtr &event : noteFindCommands({}))
    if (event->key() == QLatin1String("show the find and replace dialog"))
      return platformKeys(texts, keyTextOfBinding(event->command()));
  return {};
#endif
}

}  // namespace detail_shortcut_overview

QList<ShortcutGroup> shortcutOverviewGroups(const AppLocalizations &t) {
  // A description that names a key ("Shift for previous") names it as the keys beside it do.
  auto said = [&t](const QString &d) {
#ifdef Q_OS_APPLE
    (void)t;
    return d;
#else
    return platformKeys(t, d);
#endif
  };
  // Despite its name, this converts the keys on every platform. `asIs` leaves them alone, for
  // typed characters, bare gestures and keys that are already converted; both treat the
  // description the same way.
  auto mac = [&t, said](const QString &k, const QString &d) { return ShortcutRow{platformKeys(t, k), said(d)}; };
  auto asIs = [said](const QString &k, const QString &d) { return ShortcutRow{k, said(d)}; };
  QList<ShortcutGroup> groups;
  groups.append({t.settingsTabs(),
                 {mac(QStringLiteral("Ctrl+Shift+1\u20260"), t.shGoToTab()),
                  mac(QStringLiteral("Ctrl+Tab"), t.shNextPrevTab()), mac(QStringLiteral("Ctrl+W"), t.shCloseTab()),
                  asIs(t.actDrag(), t.shReorderTab()),
                  mac(t.actMiddleRight() + QStringLiteral(" \u00B7 Ctrl+") + t.actClick(), t.shOpenInNewTab())}});
  // Gesture rows join "Ctrl+" or "Shift+" with the translated gesture before the conversion, so
  // the key name changes and the words around it stay.
  groups.append({t.shGroupNotesSel(),
                 {mac(QStringLiteral("Ctrl+N"), t.newNote()), mac(QStringLiteral("Ctrl+Shift+F"), t.shQuickJump()),
                  mac(QStringLiteral("Ctrl+Shift+L"), t.lockAppNow()), asIs(t.actClick(), t.noteLinkMenuOpen()),
                  mac(QStringLiteral("Ctrl+") + t.actClick() + QStringLiteral(" \u00B7 ") + t.actLongPress(),
                      t.shMultiSelect()),
                  mac(QStringLiteral("Shift+") + t.actClick(), t.shRangeSelect())}});
  // findReplaceKeys returns finished key text, so its row uses `asIs` and is not converted a
  // second time.
  groups.append({t.settingsEditor(),
                 {mac(QStringLiteral("Ctrl+Z / Ctrl+Y"), t.undo() + QStringLiteral(" / ") + t.redo()),
                  mac(QStringLiteral("Ctrl+B / I / U"), t.shFormatBIU()), mac(QStringLiteral("Ctrl+K"), t.shLinkEditor()),
                  mac(QStringLiteral("Ctrl+M"), t.shMark()), mac(QStringLiteral("Ctrl+Shift+M"), t.shMarkSettings()),
                  mac(QStringLiteral("Ctrl+F"), t.find()), asIs(detail_shortcut_overview::findReplaceKeys(t), t.findReplace()),
                  mac(QStringLiteral("Ctrl+Shift+K"), t.shDeleteLine()),
                  mac(QStringLiteral("Ctrl+Shift+D"), t.shDuplicateLine()),
                  mac(QStringLiteral("Alt+\u2191 / \u2193"), t.shMoveLine()),
                  mac(QStringLiteral("Ctrl+Enter"), t.shToggleCheckbox()), asIs(QStringLiteral("Numpad"), t.shNumpadNav()),
                  asIs(QStringLiteral("Esc"), t.exitFocus())}});
  // These keys are characters the user types, so they have to appear exactly as written.
  groups.append({t.shGroupMarkdown(),
                 {asIs(QStringLiteral("# \u2026 ######"), t.shMdHeading()),
                  asIs(QStringLiteral("-  \u00B7  1."), t.shMdLists()),
                  asIs(QStringLiteral("[]  \u00B7  [x]"), t.shMdChecklist()), asIs(QStringLiteral("[x]"), t.shMdInlineCheck()),
                  asIs(QStringLiteral("[\u2026](url)"), t.shMdLink()), asIs(QStringLiteral("--"), t.shMdEmDash())}});
  return groups;
}

namespace detail_shortcut_overview {

// A fade with an arrow, laid over the top or bottom edge of the scroll area.
class EdgeHint : public QWidget {
 public:
  EdgeHint(bool top, QWidget *parent) : QWidget(parent), _top(top) {
    // Clicks and wheel turns over the hint reach the rows beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The same 22 px are used in FadeScroll::updateHints; change them together.
    setFixedHeight(22);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QColor surface = palette().color(QPalette::Window);
    QColor clear = surface;
    clear.setAlpha(0);
    // The gradient runs from the outer edge inwards, from y 0 to 22 for the top hint and from 22
    // to 0 for the bottom one, so the rows fade out towards the border.
    QLinearGradient g(0, _top ? 0 : height(), 0, _top ? height() : 0);
    g.setColorAt(0, surface);
    g.setColorAt(1, clear);
    p.fillRect(rect(), g);
    const QPixmap arrow = materialIconPixmap(_top ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
                                             palette().color(QPalette::PlaceholderText), 18, devicePixelRatioF());
    // Centres the 18 px arrow: (22 - 18) / 2 leaves 2 px above it.
    p.drawPixmap((width() - 18) / 2, (height() - 18) / 2, arrow);
  }

 private:
  bool _top;
};

// The key column's width.
constexpr int keyColumnWidth = 168;

// `parent` must not be null, because the colours come from its palette. They are fixed in the
// style sheet when the cap is built.
QWidget *keyCap(const QString &keys, QWidget *parent) {
  auto *cap = new QLabel(keys, parent);
  cap->setObjectName(QStringLiteral("keyCap"));
  QFont f(QStringLiteral("JetBrains Mono"));
  f.setPixelSize(12);
  // Any letter spacing turns the font's ligatures off, so "--" and "[]" read as typed.
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.01);
  cap->setFont(f);
  cap->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 6px; padding: 3px 8px; }")
                         .arg(parent->palette().color(QPalette::Midlight).name(), parent->palette().color(QPalette::Mid).name()));
  // One line where the column has room for it; a gesture longer than the column ("mittel- /
  // rechtsklicken · Strg+klicken") fills the column's width and takes the lines it needs. A
  // wrapping label left to size itself breaks far earlier than its room asks.
  const int frame = 2 * 8 + 2 * 1;
  // `frame` is 18, the padding and border of the style sheet above, and has to follow it. Text up
  // to 150 px wide stays on one line, since 150 + 18 is not more than 168; wider text wraps. The
  // measurement uses the same font as the label, letter spacing included.
  if (QFontMetrics(f).horizontalAdvance(keys) + frame > keyColumnWidth) {
    cap->setWordWrap(true);
    cap->setFixedWidth(keyColumnWidth);
  }
  return cap;
}

}  // namespace detail_shortcut_overview

// Takes ownership of `child` through setWidget.
FadeScroll::FadeScroll(QWidget *child, QWidget *parent) : QScrollArea(parent) {
  setWidget(child);
  // Lets the content follow the viewport's width, so long descriptions can wrap.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  // The hints are children of the viewport and not of the content, so they keep their place while
  // the rows scroll.
  _top = new detail_shortcut_overview::EdgeHint(true, viewport());
  _bottom = new detail_shortcut_overview::EdgeHint(false, viewport());
  _top->hide();
  _bottom->hide();
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateHints(); });
  // The range changes when the content or the viewport gets another height, even if the scroll
  // position stays the same.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateHints(); });
}

void FadeScroll::updateHints() {
  const QScrollBar *bar = verticalScrollBar();
  // One pixel of slack at either end counts as having arrived. With a range of 0 to 300, the top
  // hint shows from 2 on and the bottom hint up to 298. If nothing can scroll, both ends are equal
  // and both hints stay hidden.
  _showTop = bar->value() > bar->minimum() + 1;
  _showBottom = bar->value() < bar->maximum() - 1;
  _top->setGeometry(0, 0, viewport()->width(), 22);
  _bottom->setGeometry(0, viewport()->height() - 22, viewport()->width(), 22);
  _top->setVisible(_showTop);
  _bottom->setVisible(_showBottom);
  // Keeps the hints above the content widget, which shares the viewport with them.
  _top->raise();
  _bottom->raise();
}

// Adds nothing to the base class: the fades are widgets that paint themselves.
void FadeScroll::paintEvent(QPaintEvent *event) { QScrollArea::paintEvent(event); }

void FadeScroll::resizeEvent(QResizeEvent *event) {
  QScrollArea::resizeEvent(event);
  // A change of width alone may leave the scroll bar silent, yet the hints need their new size.
  // The base class goes first so that the viewport is up to date.
  updateHints();
}

// Returns at once while the dialog stays open and deletes itself on closing. `texts` is only read
// during the call; the labels keep their own strings.
void showShortcutOverview(QWidget *parent, const AppLocalizations &texts) {
  auto *dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("shortcutOverview"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(texts.shortcutsSheetTitle());
  auto *column = new QVBoxLayout(dialog);
  auto *title = new QLabel(texts.shortcutsSheetTitle(), dialog);
  QFont tf = title->font();
  tf.setPixelSize(20);
  title->setFont(tf);
  column->addWidget(title);
  // Has no parent at first; the FadeScroll below takes it over.
  auto *content = new QWidget();
  auto *rows = new QVBoxLayout(content);
  // The gaps are the rows' own 5 px above and below and the groups' 14 and 4: nothing between.
  rows->setSpacing(0);
  for (const ShortcutGroup &g : shortcutOverviewGroups(texts)) {
    auto *gt = new QLabel(g.title, content);
    QFont f = gt->font();
    f.setWeight(QFont::Bold);
    gt->setFont(f);
    gt->setStyleSheet(QStringLiteral("color: %1;").arg(dialog->palette().color(QPalette::Highlight).name()));
    rows->addSpacing(14);
    rows->addWidget(gt);
    rows->addSpacing(4);
    for (const ShortcutRow &r : g.rows) {
      auto *line = new QWidget(content);
      auto *h = new QHBoxLayout(line);
      h->setContentsMargins(0, 5, 0, 5);
      h->setSpacing(12);
      auto *capBox = new QWidget(line);
      // Fixes the column so that all descriptions start at the same x, while a short cap keeps its
      // own width and the stretch fills the rest.
      capBox->setFixedWidth(detail_shortcut_overview::keyColumnWidth);
      auto *cb = new QHBoxLayout(capBox);
      cb->setContentsMargins(0, 0, 0, 0);
      cb->addWidget(detail_shortcut_overview::keyCap(r.keys, capBox));
      cb->addStretch(1);
      h->addWidget(capBox, 0, Qt::AlignTop);
      auto *d = new QLabel(r.description, line);
      d->setWordWrap(true);
      // Moves the first line of the description down towards the cap's text, which starts 4 px
      // down after 1 px of border and 3 px of padding.
      d->setContentsMargins(0, 3, 0, 0);
      h->addWidget(d, 1);
      rows->addWidget(line);
    }
  }
  auto *scroll = new FadeScroll(content, dialog);
  scroll->setFixedWidth(440);
  scroll->setMinimumHeight(360);
  column->addWidget(scroll, 1);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // Qt gives the Close button the reject role, so a click arrives as rejected. close() then also
  // triggers the deletion.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  column->addWidget(buttons);
  dialog->resize(480, 560);
  dialog->show();
  // Runs after show(), once the layout has given the viewport its size, so the bottom hint is
  // right before the first scroll.
  scroll->updateHints();
}
