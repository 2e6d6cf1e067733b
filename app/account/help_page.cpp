/*
 * Keeps a two-item layout, the top bar above a scroll area, and replaces the bar and the scrolled
 * column together on each rebuild. Changes of parent, palette or language go through
 * `scheduleRebuild`, which folds several requests into one `rebuild`; that calls the subclass's
 * `fill` with the current texts. `pushHelpPage` gives a page its place and sets the matching
 * `onClose`, and the reparenting this involves also triggers a rebuild.
 */
#include "app/account/help_page.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/material_icons.h"
#include "app/widgets/marlowen_logo.h"

// Only the scroll area is made here: `fill` is pure virtual and can't be reached while the base is
// being constructed.
HelpPage::HelpPage(int maxWidth, QWidget *parent) : QWidget(parent), _maxWidth(maxWidth) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _scroll = new QScrollArea(this);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(_scroll, 1);
}

void HelpPage::scheduleRebuild() {
  if (_rebuildQueued) return;
  // Requests made before the timer fires share one rebuild, so a reparenting followed at once by a
  // palette change fills the column once. The flag is cleared before `rebuild`, so a request made
  // during it queues another.
  _rebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    _rebuildQueued = false;
    rebuild();
  });
}

void HelpPage::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange) {
    if (LocalizationScope *scope = LocalizationScope::of(this))
      connect(scope, &LocalizationScope::localeChanged, this, &HelpPage::scheduleRebuild, Qt::UniqueConnection);
    // The new ancestors may bring a different scope, hence other texts.
    scheduleRebuild();
  }
  // Colours are copied into icons and style strings when the rows are built, so they don't follow
  // the palette by themselves.
  if (event->type() == QEvent::PaletteChange) scheduleRebuild();
}

void HelpPage::rebuild() {
  LocalizationScope *scope = LocalizationScope::of(this);
  // Without a scope above the page there are no texts; a later change of parent tries again.
  if (!scope) return;
  connect(scope, &LocalizationScope::localeChanged, this, &HelpPage::scheduleRebuild, Qt::UniqueConnection);
  // The old column may still be inside one of its own events: it goes later.
  if (QLayoutItem *bar = layout()->count() > 1 ? layout()->takeAt(0) : nullptr) {
    // The first build finds only the scroll area and takes nothing; later the bar is item 0.
    // Deleting a layout item doesn't delete its widget, so both are released.
    if (bar->widget()) bar->widget()->deleteLater();
    delete bar;
  }
  // Lightness runs from 0 to 255: a window colour of #202020 has 32 and counts as dark.
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  auto *bar = new QWidget(this);
  auto *barColumn = new QVBoxLayout(bar);
  barColumn->setContentsMargins(8, 8, 8, 0);
  auto *barRow = new QHBoxLayout;
  auto *back = new QToolButton(bar);
  back->setObjectName(QStringLiteral("helpBack"));
  back->setAutoRaise(true);
  back->setIcon(materialIcon(QStringLiteral("arrow_back"), palette().color(QPalette::WindowText), 22));
  connect(back, &QToolButton::clicked, this, [this] {
    // Read at the click, so `onClose` may be set after the bar was built.
    if (onClose) onClose();
  });
  barRow->addWidget(back);
  barRow->addWidget(new MarlowenWordmark(22, dark, palette().color(QPalette::WindowText), bar));
  barRow->addStretch(1);
  barColumn->addLayout(barRow);
  auto *line = new QFrame(bar);
  line->setFixedHeight(2);
  line->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 "
                                     "transparent);")
                          .arg(accent().name()));
  barColumn->addWidget(line);
  static_cast<QVBoxLayout *>(layout())->insertWidget(0, bar);
  bar->show();  // made after the page was shown: it would stay hidden

  auto *page = new QWidget;
  auto *centre = new QHBoxLayout(page);
  auto *body = new QWidget(page);
  body->setMaximumWidth(_maxWidth);
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(10);
  centre->addStretch(1);
  // The factor 100 against 1 and 1 gives the body nearly all the width until its maximum stops it.
  // With 1000 pixels and a maximum of 560, about 220 remain on either side.
  centre->addWidget(body, 100);
  centre->addStretch(1);
  fill(column, scope->localizations());
  column->addStretch(1);
  // Taken out first because `setWidget` would delete the old column on the spot.
  if (QWidget *old = _scroll->takeWidget()) old->deleteLater();
  _scroll->setWidget(page);
}

QLabel *HelpPage::addTitle(QVBoxLayout *column, const QString &text) {
  auto *title = new QLabel(text);
  title->setObjectName(QStringLiteral("helpTitle"));
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() * 1.6);
  font.setBold(true);
  title->setFont(font);
  title->setWordWrap(true);
  column->addWidget(title);
  return title;
}

QLabel *HelpPage::addText(QVBoxLayout *column, const QString &text, bool mutedText) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  // Keeps markup characters in the text visible instead of letting the label guess at rich text.
  label->setTextFormat(Qt::PlainText);
  if (mutedText) label->setStyleSheet(QStringLiteral("color: %1;").arg(muted().name()));
  column->addWidget(label);
  return label;
}

QColor HelpPage::accent() const { return palette().color(QPalette::Highlight); }

QColor HelpPage::muted() const { return palette().color(QPalette::PlaceholderText); }

void pushHelpPage(QWidget *from, HelpPage *page) {
  QStackedWidget *stack = nullptr;
  // The search starts at `from` itself and ends at the innermost stack.
  for (QWidget *w = from; w && !stack; w = w->parentWidget()) stack = qobject_cast<QStackedWidget *>(w);
  if (!stack) {
    page->setParent(from, Qt::Window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->onClose = [page] { page->close(); };
    page->show();
    return;
  }
  QPointer<QStackedWidget> pages(stack);
  page->onClose = [pages, page] {
    if (pages) pages->removeWidget(page);
    // `removeWidget` only takes the page out of the stack without deleting it. Deletion is
    // deferred because the click on the page's own back arrow is still being handled.
    page->deleteLater();
  };
  stack->addWidget(page);
  stack->setCurrentWidget(page);
}
