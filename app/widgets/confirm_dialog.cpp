/*
 * Lays out the question from top to bottom in one column, leaving out an empty icon or title, with
 * the button row last. The buttons lead to QDialog's accept and reject, so the answer is the
 * dialog's result code. addContent relies on the button row being the last item.
 */
#include "app/widgets/confirm_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/shell_dialogs.h"

ConfirmDialog::ConfirmDialog(QWidget *context, const ConfirmQuestion &question)
    : QDialog(context ? context->window() : nullptr) {
  setObjectName(QStringLiteral("confirmDialog"));
  setModal(true);
  setWindowTitle(question.title);
  _column = new QVBoxLayout(this);
  if (!question.icon.isEmpty()) {
    auto *mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("confirmIcon"));
    mark->setPixmap(materialIconPixmap(question.icon, palette().color(QPalette::BrightText), 28, devicePixelRatioF()));
    _column->addWidget(mark, 0, Qt::AlignHCenter);
  }
  if (!question.title.isEmpty()) _column->addWidget(dialogTitleLabel(question.title, this));
  auto *body = new QLabel(question.body, this);
  body->setObjectName(QStringLiteral("confirmBody"));
  body->setWordWrap(true);
  body->setFixedWidth(int(dialogContentWidth(context, 420)));
  _column->addWidget(body);
  auto *buttons = new QDialogButtonBox(this);
  _cancel = addTextButton(buttons, question.cancelLabel);
  _cancel->setObjectName(QStringLiteral("confirmCancel"));
  _confirm = addFilledButton(buttons, question.confirmLabel);
  _confirm->setObjectName(QStringLiteral("confirmOk"));
  if (question.destructive) setButtonKind(_confirm, ButtonKind::filled, true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  _column->addWidget(buttons);
}

void ConfirmDialog::addContent(QWidget *content) {
  content->setParent(this);
  // The last item is the button row, so count() - 1 puts the content just above it: with a title,
  // the body and the buttons the count is 3 and the content goes in at 2. Contents added one after
  // another keep their order.
  _column->insertWidget(_column->count() - 1, content);
}
