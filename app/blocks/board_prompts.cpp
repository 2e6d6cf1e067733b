#include "app/blocks/board_prompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace detail_board_prompts {
template <typename Answer>
void finishWith(QDialog *dialog, std::function<void(Answer)> done, std::function<Answer(int)> answer) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done), answer = std::move(answer)](int code) {
    try {
      done(answer(code));
    } catch (const std::exception &) {
      // The board stays as it was; nothing may escape the slot.
    }
  });
  dialog->open();
}
}  // namespace detail_board_prompts

void openBoardTextPrompt(QWidget *parent, const QString &title, const QString &initial,
                         std::function<void(std::optional<QString>)> done) {
  auto *dialog = new QDialog(parent);
  dialog->setWindowTitle(title);
  auto *column = new QVBoxLayout(dialog);
  auto *heading = new QLabel(title, dialog);
  column->addWidget(heading);
  auto *field = new QLineEdit(initial, dialog);
  field->setMinimumWidth(320);
  column->addWidget(field);
  auto *buttons = new QDialogButtonBox(dialog);
  buttons->addButton(QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
  detail_board_prompts::finishWith<std::optional<QString>>(dialog, std::move(done), [field](int code) -> std::optional<QString> {
    if (code != QDialog::Accepted) return std::nullopt;
    return field->text();
  });
  field->setFocus();
}

void openBoardConfirm(QWidget *parent, const QString &title, const QString &body, std::function<void(bool)> done) {
  auto *dialog = new QDialog(parent);
  dialog->setWindowTitle(title);
  auto *column = new QVBoxLayout(dialog);
  auto *heading = new QLabel(title, dialog);
  QFont bold = heading->font();
  bold.setWeight(QFont::DemiBold);
  heading->setFont(bold);
  column->addWidget(heading);
  column->addWidget(new QLabel(body, dialog));
  auto *buttons = new QDialogButtonBox(dialog);
  buttons->addButton(QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
  buttons->addButton(QStringLiteral("Verwijderen"), QDialogButtonBox::AcceptRole)->setDefault(true);
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  detail_board_prompts::finishWith<bool>(dialog, std::move(done), [](int code) { return code == QDialog::Accepted; });
}
