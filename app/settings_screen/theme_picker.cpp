/*
 * Draws the palette cards and reports a click on one through the callback handed to the picker. A
 * click changes nothing on the card itself: the tick, bold name and border follow only when
 * showChoice is called with the palette now in force. That call also supplies the names, so it has
 * to come once after construction and again after a change of language or palette. The border's
 * progress, from 0 to 1, is the one value that the animation writes and painting reads.
 */
#include "app/settings_screen/theme_picker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "app/l10n/app_localizations.h"
#include "app/theme/app_theme.h"
#include "app/theme/color_mix.h"
#include "app/theme/material_icons.h"
#include "app/widgets/flow_layout.h"

ThemeCard::ThemeCard(AppPalette palette, QString label, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _palette(palette), _label(std::move(label)), _selected(selected), _onTap(std::move(onTap)) {
  setFixedSize(108, 96);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(_label);
  _border = selected ? 1 : 0;
}

void ThemeCard::setLabel(const QString &label) {
  if (label == _label) return;
  _label = label;
  setAccessibleName(_label);
  update();
}

void ThemeCard::setSelected(bool selected, bool animate) {
  // An unchanged state returns before the animation is touched, so repeating the current choice,
  // even with animate off, lets a running border move finish.
  if (selected == _selected) return;
  _selected = selected;
  // The animation is a child object made on the first animated change, so a card that has not
  // changed that way has none.
  auto *animation = findChild<QVariantAnimation *>();
  if (!animate) {
    if (animation) animation->stop();
    _border = selected ? 1 : 0;
    update();
    return;
  }
  if (!animation) {
    animation = new QVariantAnimation(this);
    animation->setDuration(borderMs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
      _border = value.toDouble();
      update();
    });
  }
  animation->stop();
  // Starting from the present progress avoids a jump when the choice flips midway: a border caught
  // at 0.4 on its way in goes from 0.4 back to 0. Both ends are doubles because QVariantAnimation
  // interpolates between values of one type.
  animation->setStartValue(_border);
  animation->setEndValue(selected ? 1.0 : 0.0);
  animation->start();
  update();
}

void ThemeCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The swatch shows the card's own palette in its light form even when the application is dark;
  // border, ink and text take the widget's current colours.
  const AppTheme theme = buildAppTheme(Brightness::light, _palette);
  const QColor primary = palette().color(QPalette::Highlight);
  const QColor outline = palette().color(QPalette::Mid);
  // The pen is centred on this edge, so the 1 px inset leaves room for the outer half of the 2 px
  // border.
  const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
  // The border between the plain look (1 px, outline variant) and the chosen one (2 px, primary).
  const double t = _border;
  const QColor border = mixColors(outline, primary, t);
  if (_pressed) {
    // The ink of a press, inside the card's rounded corners.
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(card, 12, 12);
  }
  p.setPen(QPen(border, 1 + t));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(card, 12, 12);
  const QRectF swatch(8, 8, width() - 16, 46);
  p.setPen(QPen(outline, 0.5));
  p.setBrush(QColor::fromRgba(theme.scaffoldBackground));
  p.drawRoundedRect(swatch, 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(theme.scheme.surfaceContainerHigh));
  // With a card 108 px wide the swatch spans x 8 to 100, this bar 14 to 74 and the accent dot 80
  // to 94, which leaves 6 px between them and at either end.
  p.drawRoundedRect(QRectF(swatch.left() + 6, swatch.center().y() - 5, swatch.width() - 12 - 20, 10), 4, 4);
  p.setBrush(QColor::fromRgba(paletteAccent(_palette, Brightness::light)));
  p.drawEllipse(QPointF(swatch.right() - 13, swatch.center().y()), 7, 7);
  const int rowY = int(swatch.bottom()) + 8;
  p.drawPixmap(8, rowY + 1,
               materialIconPixmap(_selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                                  _selected ? primary : palette().color(QPalette::PlaceholderText), 16));
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(_selected ? QFont::Bold : QFont::Medium);
  p.setFont(f);
  p.setPen(palette().color(QPalette::WindowText));
  const QRect text(30, rowY, width() - 38, 18);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(_label, Qt::ElideRight, text.width()));
}

void ThemeCard::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = true;
  update();
}

void ThemeCard::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = false;
  update();
  // Releasing outside the card cancels the click, though the ink is cleared either way.
  if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

ThemePicker::ThemePicker(std::function<void(AppPalette)> onPick, QWidget *parent) : QWidget(parent) {
  // The cards wrap onto a second row where the page is too narrow for all four side by side.
  auto *row = new FlowLayout(12, this);
  row->setContentsMargins(0, 0, 0, 0);
  for (const AppPalette palette : {AppPalette::kantoor, AppPalette::rust, AppPalette::bank, AppPalette::warm}) {
    // Cards start nameless and unselected; each holds its own copy of the callback together with
    // its palette.
    auto *card = new ThemeCard(palette, QString(), false, [onPick, palette] { onPick(palette); }, this);
    row->addWidget(card);
    _cards.append(card);
  }
}

void ThemePicker::showChoice(const AppLocalizations &l10n, AppPalette current, bool animate) {
  for (ThemeCard *card : std::as_const(_cards)) {
    switch (card->appPalette()) {
      case AppPalette::kantoor: card->setLabel(l10n.themeKantoor()); break;
      case AppPalette::rust: card->setLabel(l10n.themeRust()); break;
      case AppPalette::bank: card->setLabel(l10n.themeBank()); break;
      case AppPalette::warm: card->setLabel(l10n.themeWarm()); break;
    }
    // Going from kantoor to rust moves two borders, one out and one in; the other cards return
    // early.
    card->setSelected(card->appPalette() == current, animate);
  }
}
