#pragma once
// The four colour palettes as cards: a swatch of the palette's page background with its high
// container colour and accent, and the name; the chosen one bordered and ticked. A card's border
// moves to its new state over 150 ms, and a press shows an ink inside the card's 12 px corners.
// The picker outlives the settings page's rebuilds (the page moves it into each new build), so a
// border's move is never cut short by one.
#include <QWidget>
#include <functional>
#include <QList>

#include "app/theme/app_palette.h"

class AppLocalizations;

class ThemeCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int borderMs = 150;

  ThemeCard(AppPalette palette, QString label, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
  void setLabel(const QString &label);
  // Moves the border to the chosen or the plain look over 150 ms, or at once.
  void setSelected(bool selected, bool animate = true);
  QSize sizeHint() const override { return {108, 96}; }
  AppPalette appPalette() const { return _palette; }
  bool selected() const { return _selected; }
  // How far the border is towards the selected look: 0 plain, 1 selected.
  double borderProgress() const { return _border; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  AppPalette _palette;
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
  double _border = 0;
  bool _pressed = false;
};

// The cards in a wrapping row with 12 px between them.
class ThemePicker : public QWidget {
  Q_OBJECT
 public:
  ThemePicker(std::function<void(AppPalette)> onPick, QWidget *parent = nullptr);
  // The cards' names in the language of `l10n`, and the chosen palette (its border moving there
  // when `animate`).
  void showChoice(const AppLocalizations &l10n, AppPalette current, bool animate = true);

 private:
  QList<ThemeCard *> _cards;
};
