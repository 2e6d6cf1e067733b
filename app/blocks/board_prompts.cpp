/*
 * Builds the board's text prompt and delete confirmation and opens them through openBlockDialog(),
 * whose result code is turned into the value the caller's callback expects.
 */
#include "app/blocks/board_prompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/blocks/rich_block_support.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/shell_dialogs.h"


void openBoardTextPrompt(QWidget *parent, const QString &title, const QString &initial,
                         std::function<void(std::optional<QString>)> done) {
  auto *dialog = new QDialog(parent);
  dialog->setWindowTitle(title);
  auto *column = new QVBoxLayout(dialog);
  // Titled and sized as the app's other text prompts.
  auto *heading = new QLabel(title, dialog);
  QFont titleFont = heading->font();
  titleFont.setPixelSize(18);
  heading->setFont(titleFont);
  column->addWidget(heading);
  auto *field = new QLineEdit(initial, dialog);
  // Asks for 320 as content width, with dialogContentWidth() having the final say for this parent.
  field->setMinimumWidth(static_cast<int>(dialogContentWidth(parent, 320)));
  column->addWidget(field);
  auto *buttons = new QDialogButtonBox(dialog);
  buttons->addButton(QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
  // Accepting an empty field gives an empty string, which callers can tell from the nullopt of a
  // cancelled prompt. `field` belongs to the dialog, so this callback must run before the dialog
  // is destroyed.
  openBlockDialog(dialog, [field, done = std::move(done)](int code) {
    done(code == QDialog::Accepted ? std::optional<QString>(field->text()) : std::nullopt);
  });
  field->setFocus();
}

void openBoardConfirm(QWidget *parent, const QString &title, const QString &body, std::function<void(bool)> done) {
  auto *dialog = new ConfirmDialog(
      parent, {title, body, QStringLiteral("Annuleren"), QStringLiteral("Verwijderen"), false, QString()});
  // Anything but acceptance, including closing the dialog, counts as no.
  openBlockDialog(dialog, [done = std::move(done)](int code) { done(code == QDialog::Accepted); });
}
