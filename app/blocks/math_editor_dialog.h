#pragma once
// The formula dialog: a monospaced field of two to five lines and, below it, the formula typeset
// as the block will show it, following every keystroke. Save answers the field's text trimmed
// (possibly empty, possibly invalid); Cancel answers nothing.
#include <QDialog>
#include <functional>
#include <optional>

#include "app/blocks/math_block.h"

class AppLocalizations;
class QPlainTextEdit;

class MathPreviewWidget : public QWidget {
 public:
  MathPreviewWidget(const AppLocalizations &texts, QWidget *parent = nullptr);
  void setFormula(const QString &formula);
  const MathFormulaView &view() const { return _view; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  const AppLocalizations &_texts;
  MathFormulaView _view;
};

class MathEditorDialog : public QDialog {
 public:
  MathEditorDialog(const AppLocalizations &texts, const QString &formula, QWidget *parent = nullptr);
  QPlainTextEdit *field() const { return _field; }
  MathPreviewWidget *preview() const { return _preview; }
  // The answer once Save was pressed; none otherwise.
  const std::optional<QString> &result() const { return _result; }

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void outlineField();
  void fitField();

  QPlainTextEdit *_field;
  MathPreviewWidget *_preview;
  std::optional<QString> _result;
};

// Opens the dialog window-modal over `parent` without a nested event loop; `done` runs once.
void openMathEditorDialog(QWidget *parent, const QString &formula, std::function<void(std::optional<QString>)> done);
