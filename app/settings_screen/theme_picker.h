#pragma once
// The four colour palettes as cards: a swatch of the palette's page background with its high
// container colour and accent, and the name; the chosen one bordered and ticked. A card's border
// moves to its new state over 150 ms (from the state it had before the page was built again), and
// a press shows an ink inside the card's 12 px corners.
#include <QWidget>
#include <functional>
#include <optional>

#include "app/theme/app_palette.h"

class AppLocalizations;

class ThemeCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int borderMs = 150;

  // `wasSelected`: the state the card showed before this one replaced it.
  ThemeCard(AppPalette palette, QString label, bool selected, std::function<void()> onTap, QWidget *parent = nullptr,
            std::optional<bool> wasSelected = std::nullopt);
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

// The cards in a wrapping row with 12 px between them. `previous`: the palette the picker showed
// chosen before, whose card and the current one's animate their borders.
QWidget *buildThemePicker(const AppLocalizations &l10n, AppPalette current, std::function<void(AppPalette)> onPick,
                          QWidget *parent, std::optional<AppPalette> previous = std::nullopt);
