#include "app/widgets/app_error_fallback.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"

Q_LOGGING_CATEGORY(lcErrorFallback, "startup", QtWarningMsg)

namespace detail_app_error_fallback {

// Both the parsing of the system's locale name (such as nl_NL) and the table lookup run inside the
// try, so a throw from either one ends in English.
std::unique_ptr<AppLocalizations> platformTexts() {
  try {
    return lookupAppLocalizations(LocaleId::parse(QLocale::system().name()));
  } catch (...) {
    return lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  }
}

}  // namespace detail_app_error_fallback

AppErrorFallback::AppErrorFallback(std::function<void()> onReload, QWidget *parent)
    : QWidget(parent), _onReload(std::move(onReload)) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  // Calling the setter makes left-to-right the widget's own direction, which a parent's direction
  // no longer overrides. Right-to-left is left as inherited.
  if (layoutDirection() != Qt::RightToLeft) setLayoutDirection(Qt::LeftToRight);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  _smallIcon = new QLabel(this);
  _smallIcon->setAlignment(Qt::AlignCenter);
  outer->addWidget(_smallIcon);

  // Created without a parent: the scroll area takes ownership in setWidget below.
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  // This stretch and its twin after the button share the spare height equally, which centres the
  // column vertically.
  column->addStretch(1);
  _icon = new QLabel(content);
  _icon->setAlignment(Qt::AlignCenter);
  column->addWidget(_icon);
  column->addSpacing(16);
  _title = new QLabel(content);
  _title->setAlignment(Qt::AlignCenter);
  _title->setWordWrap(true);
  // The medium title and medium body styles: 16 px at weight 500, 14 px.
  QFont titleFont = _title->font();
  titleFont.setPixelSize(16);
  titleFont.setWeight(QFont::Medium);
  _title->setFont(titleFont);
  column->addWidget(_title);
  column->addSpacing(8);
  _body = new QLabel(content);
  _body->setAlignment(Qt::AlignCenter);
  _body->setWordWrap(true);
  _body->setForegroundRole(QPalette::PlaceholderText);
  QFont bodyFont = _body->font();
  bodyFont.setPixelSize(14);
  _body->setFont(bodyFont);
  column->addWidget(_body);
  column->addSpacing(24);
  _reload = new QPushButton(content);
  setButtonKind(_reload, ButtonKind::filled);
  // An empty onReload is allowed; the button then does nothing.
  connect(_reload, &QPushButton::clicked, this, [this] {
    if (_onReload) _onReload();
  });
  column->addWidget(_reload, 0, Qt::AlignHCenter);
  column->addStretch(1);
  // In a wider viewport the column stops at 360 and the scroll area's alignment centres it.
  content->setMaximumWidth(360);

  _full = new QScrollArea(this);
  _full->setFrameShape(QFrame::NoFrame);
  // The content grows with the viewport, which gives the stretches their room; when the texts need
  // more height than there is, the area scrolls.
  _full->setWidgetResizable(true);
  _full->setAlignment(Qt::AlignCenter);
  _full->setWidget(content);
  outer->addWidget(_full);
  // These three calls use the labels, the button and the scroll area, so they come after all of
  // those exist.
  fillTexts();
  paintIcons();
  chooseLayout();
}

// The pixmaps have their colour baked in, so they have to be made anew for another palette. They
// are drawn at the widget's device pixel ratio to stay sharp on dense screens.
void AppErrorFallback::paintIcons() {
  // The theme's error colour (the palette carries it as bright text); the filled button's ink.
  const QColor error = palette().color(QPalette::BrightText);
  _smallIcon->setPixmap(materialIconPixmap(QStringLiteral("error_outline"), error, 18, devicePixelRatioF()));
  _icon->setPixmap(materialIconPixmap(QStringLiteral("error_outline"), error, 40, devicePixelRatioF()));
  _reload->setIcon(materialIcon(QStringLiteral("refresh"), palette().color(QPalette::HighlightedText), 18));
}

void AppErrorFallback::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // A palette change can arrive while the constructor is still running. The button is created
  // after both icon labels, so once it is set all three targets exist.
  if (event->type() == QEvent::PaletteChange && _reload) paintIcons();
}

void AppErrorFallback::fillTexts() {
  // Owns the platform's texts until the labels are filled; with a scope it stays empty and l10n
  // only borrows the scope's texts.
  std::unique_ptr<AppLocalizations> own;
  const AppLocalizations *l10n = nullptr;
  if (LocalizationScope *scope = LocalizationScope::of(this)) {
    l10n = &scope->localizations();
  } else {
    own = detail_app_error_fallback::platformTexts();
    l10n = own.get();
  }
  _title->setText(l10n->appErrorTitle());
  _body->setText(l10n->appErrorBody());
  _reload->setText(l10n->appErrorReload());
}

QString AppErrorFallback::titleText() const { return _title->text(); }

// isVisibleTo answers for this widget as if it were shown, so the result also holds before the
// window is on screen.
bool AppErrorFallback::showsFullContent() const { return _full->isVisibleTo(this); }

void AppErrorFallback::chooseLayout() {
  // Both limits must be met: 220 by 160 gives the full content, 219 by 400 only the small icon.
  const bool roomy = width() >= minFullWidth && height() >= minFullHeight;
  _full->setVisible(roomy);
  _smallIcon->setVisible(!roomy);
}

void AppErrorFallback::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  chooseLayout();
}

void AppErrorFallback::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The scope may have become reachable once the fallback was placed in the tree.
  fillTexts();
  chooseLayout();
}

// The parent goes to the fallback alone; a view that was built comes back just as the builder made
// it. onReload is likewise used only on the failure path.
QWidget *buildViewOrFallback(const std::function<QWidget *()> &build, std::function<void()> onReload, QWidget *parent) {
  try {
    QWidget *view = build();
    if (view) return view;
    qCWarning(lcErrorFallback).noquote() << QStringLiteral("Weergave kon niet worden gebouwd");
  } catch (const std::exception &error) {
    qCWarning(lcErrorFallback).noquote() << QStringLiteral("Weergave kon niet worden gebouwd: ") +
                                                QString::fromUtf8(error.what());
  } catch (...) {
    qCWarning(lcErrorFallback).noquote() << QStringLiteral("Weergave kon niet worden gebouwd");
  }
  return new AppErrorFallback(std::move(onReload), parent);
}
