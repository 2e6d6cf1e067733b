/*
 * Asks for a point and an optional name, and delivers the answer through a callback. Saving parses
 * the coordinates first: a readable point is stored and closes the dialog, an unreadable one shows
 * the error line and leaves it open. Cancelling stores nothing, so the callback gets an empty
 * optional.
 */
#include "app/blocks/location_editor_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/blocks/rich_block_support.h"
#include "app/l10n/app_localizations.h"
#include "app/location/location_coords.h"
#include "app/theme/button_kind.h"
#include "app/widgets/shell_dialogs.h"
#include "app/l10n/localization_scope.h"

// The error text is copied, so `texts` need only live as long as this constructor runs.
LocationEditorDialog::LocationEditorDialog(const AppLocalizations &texts, const std::optional<LocationEdit> &initial,
                                           QWidget *parent)
    : QDialog(parent), _invalidText(texts.locCoordsInvalid()) {
  setWindowTitle(texts.locationDialogTitle());
  auto *column = new QVBoxLayout(this);
  const int width = int(dialogContentWidth(parent, 420));
  column->addWidget(new QLabel(texts.locCoords(), this));
  _coords = new QLineEdit(this);
  _coords->setPlaceholderText(texts.locCoordsHint2());
  _coords->setMinimumWidth(width);
  if (initial) _coords->setText(formatCoords(initial->lat, initial->lon));
  column->addWidget(_coords);
  _error = new QLabel(this);
  QPalette errorColors = _error->palette();
  // The theme's error colour: the light theme's deep red hardly reads on a dark dialog.
  errorColors.setColor(QPalette::WindowText, errorColors.color(QPalette::BrightText));
  _error->setPalette(errorColors);
  // Hidden until save() first meets a text it cannot read.
  _error->hide();
  column->addWidget(_error);
  column->addWidget(new QLabel(texts.locLabel(), this));
  _label = new QLineEdit(this);
  if (initial) _label->setText(initial->label);
  column->addWidget(_label);
  auto *buttons = new QDialogButtonBox(this);
  QPushButton *cancel = buttons->addButton(texts.cancel(), QDialogButtonBox::RejectRole);
  QPushButton *save = buttons->addButton(texts.locSave(), QDialogButtonBox::AcceptRole);
  save->setDefault(true);
  // Cancel a text button, Save the filled one.
  setButtonKind(cancel, ButtonKind::text);
  setButtonKind(save, ButtonKind::filled);
  column->addWidget(buttons);
  // Save checks the text first; only a readable point closes the dialog.
  disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
  // Connected to save() and not to accept(), so the button alone cannot close the dialog.
  connect(buttons, &QDialogButtonBox::accepted, this, &LocationEditorDialog::save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  _coords->setFocus();
}

void LocationEditorDialog::save() {
  const std::optional<LatLon> point = parseCoords(_coords->text());
  // Returns before _result is touched, so a failed attempt leaves no answer behind.
  if (!point) {
    _error->setText(_invalidText);
    _error->show();
    return;
  }
  // Stored before accept(), because closing leads to the callback that reads it. A name of spaces
  // alone is trimmed to an empty one.
  _result = LocationEdit{_label->text().trimmed(), point->lat, point->lon};
  accept();
}

void openLocationEditorDialog(QWidget *parent, std::optional<LocationEdit> initial,
                              std::function<void(std::optional<LocationEdit>)> done) {
  auto *dialog = new LocationEditorDialog(viewTexts(parent), initial, parent);
  // The dialog's own result() hides the int one of QDialog, so the callback passes on the entered
  // location. The closing code is ignored: an empty result already means cancel.
  openBlockDialog(dialog, [dialog, done = std::move(done)](int) { done(dialog->result()); });
  dialog->coordsField()->setFocus();
}
