#pragma once
// The location dialog: a coordinates field (decimal numbers, a plus code or a pasted map link)
// and an optional name. Save keeps the dialog open with an error while no point can be read.
#include <QDialog>
#include <functional>
#include <optional>

#include "app/blocks/rich_block_services.h"

class AppLocalizations;
class QLabel;
class QLineEdit;

class LocationEditorDialog : public QDialog {
 public:
  LocationEditorDialog(const AppLocalizations &texts, const std::optional<LocationEdit> &initial,
                       QWidget *parent = nullptr);
  QLineEdit *coordsField() const { return _coords; }
  QLineEdit *labelField() const { return _label; }
  QLabel *errorLabel() const { return _error; }
  // Reads the fields: closes with the answer, or shows the error and stays open.
  void save();
  const std::optional<LocationEdit> &result() const { return _result; }

 private:
  QLineEdit *_coords;
  QLineEdit *_label;
  QLabel *_error;
  QString _invalidText;
  std::optional<LocationEdit> _result;
};

void openLocationEditorDialog(QWidget *parent, std::optional<LocationEdit> initial,
                              std::function<void(std::optional<LocationEdit>)> done);
