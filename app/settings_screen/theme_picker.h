#pragma once
// The four colour palettes as cards: a swatch of the palette's page background with its high
// container colour and accent, and the name; the chosen one bordered and ticked.
#include <QWidget>
#include <functional>

#include "app/theme/app_palette.h"

class AppLocalizations;

class ThemeCard : public QWidget {
  Q_OBJECT
 public:
  ThemeCard(AppPalette palette, QString label, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
  QSize sizeHint() const override { return {108, 96}; }
  AppPalette appPalette() const { return _palette; }
  bool selected() const { return _selected; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  AppPalette _palette;
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
};

// The cards in a wrapping row with 12 px between them.
QWidget *buildThemePicker(const AppLocalizations &l10n, AppPalette current, std::function<void(AppPalette)> onPick,
                          QWidget *parent);
