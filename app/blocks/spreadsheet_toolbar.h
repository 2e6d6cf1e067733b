#pragma once
// The row of controls above a spreadsheet grid: add and remove rows and columns, then the format
// controls for the selected cells (text and cell colour, font, size, bold, italic, underline,
// strike-through, alignment, clear formatting). It only reports presses; the block does the work.
// The controls wrap onto more lines when the block is narrow.
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/spreadsheet/sheet_data.h"

class QToolButton;

class SpreadsheetToolbar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int spacing = 2;
  static constexpr int iconSize = 18;

  struct Actions {
    std::function<void()> addRow, removeRow, addCol, removeCol;
    std::function<void()> textColor, cellColor, clearFormat;
    // None: the standard font.
    std::function<void(const std::optional<QString> &)> font;
    // Negative: the standard size.
    std::function<void(double)> size;
    // "bold", "italic", "underline" or "strike".
    std::function<void(const QString &)> toggle;
    // "left", "center" or "right".
    std::function<void(const QString &)> align;
  };

  explicit SpreadsheetToolbar(Actions actions, QWidget *parent = nullptr);

  // Enables the format controls only with a selection; the toggles show the focus cell's format.
  void setState(bool hasSelection, const CellFormat &focusFormat);
  // The control with this tooltip ("Vet", "Rij toevoegen", ...), or null.
  QToolButton *control(const QString &tooltip) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  QToolButton *_button(const QString &icon, const QString &tooltip, std::function<void()> action, bool checkable = false);
  int _place(int width, bool apply) const;

  Actions _actions;
  QList<QWidget *> _items;  // in order; null marks the separator
  QList<QToolButton *> _formatControls;
  QList<int> _separatorX;
};
