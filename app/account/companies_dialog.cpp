/*
 * Shows the companies in a window-modal dialog and lets the user add more. showCompaniesDialog
 * builds the widgets, opens the dialog and waits for it to finish; meanwhile each request for a
 * new company runs addCompany as a detached task. Those tasks can outlast the dialog, so they hold
 * its widgets through QPointer.
 */
#include "app/account/companies_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/data/account_repository.h"
#include "app/account/admin_page_frame.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_DECLARE_LOGGING_CATEGORY(lcAdmin)

namespace detail_companies_dialog {

// Constructing the item with list as its parent appends it and gives the list ownership. The
// company's id travels with the row under Qt::UserRole.
void addCompanyRow(QListWidget *list, const Company &company) {
  auto *item = new QListWidgetItem(materialIcon(QStringLiteral("business"), list->palette().color(QPalette::WindowText), 20),
                                   company.name, list);
  item->setData(Qt::UserRole, company.id);
}

// The parameters are taken by value because they live on in the coroutine's frame while it is
// suspended.
QCoro::Task<> addCompany(QPointer<QDialog> dialog, QPointer<QLineEdit> name, QPointer<QListWidget> list, AdminPageContext page) {
  const QString text = name->text().trimmed();
  // A name of spaces only trims to nothing and sends no request.
  if (text.isEmpty()) co_return;
  std::shared_ptr<AccountRepository> repo = page.repo;
  try {
    auto creation = repo->createCompany(text);
    const Company company = co_await std::move(creation);
    // The dialog may have closed during the wait. The field and the list are its descendants, so
    // this one check covers both before they are touched.
    if (!dialog) co_return;
    addCompanyRow(list, company);
    // Cleared only after success, so a failed name can be sent again without retyping.
    name->clear();
  } catch (const std::exception &failure) {
    // Shown like the failures of the screen's other actions; the list and the field stay.
    if (page.snack) page.snack(QString::fromUtf8(failure.what()));
  }
}

}  // namespace detail_companies_dialog

// context and t are used only before the co_await at the end; the click handler captures neither.
QCoro::Task<> showCompaniesDialog(QWidget *context, AdminPageContext page, QList<Company> companies) {
  using namespace detail_companies_dialog;
  const AppLocalizations &t = adminTexts(context);
  QPointer<QDialog> dialog = makeWindowModalDialog(context, QStringLiteral("companiesDialog"), t.companies());
  deleteAfterAnswer(dialog);
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(t.companies(), dialog));
  auto *content = new QWidget(dialog);
  content->setFixedSize(int(dialogContentWidth(context, 420)), 360);
  auto *inner = new QVBoxLayout(content);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(12);
  auto *row = new QHBoxLayout();
  row->setSpacing(8);
  auto *name = new QLineEdit(content);
  name->setObjectName(QStringLiteral("companyName"));
  name->setPlaceholderText(t.companyName());
  row->addWidget(name, 1);
  auto *add = new QPushButton(t.newCompany(), content);
  add->setObjectName(QStringLiteral("newCompany"));
  setButtonKind(add, ButtonKind::filled);
  row->addWidget(add);
  inner->addLayout(row);
  auto *list = new QListWidget(content);
  list->setObjectName(QStringLiteral("companiesList"));
  for (const Company &company : companies) addCompanyRow(list, company);
  inner->addWidget(list, 1);
  column->addWidget(content, 1);
  auto *buttons = new QDialogButtonBox(dialog);
  addFilledButton(buttons, t.ok())->setObjectName(QStringLiteral("companiesOk"));
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  // The button and the Return key share this handler. It captures guarded pointers and a copy of
  // page, which addCompany then receives as its own arguments.
  auto run = [dialog, name = QPointer<QLineEdit>(name), list = QPointer<QListWidget>(list), page] {
    runDetached(addCompany(dialog, name, list, page), lcAdmin(), QStringLiteral("new company"));
  };
  QObject::connect(add, &QPushButton::clicked, dialog, run);
  QObject::connect(name, &QLineEdit::returnPressed, dialog, run);
  // open() returns at once, so the focus can be set and the wait begun while the dialog is
  // showing.
  dialog->open();
  name->setFocus();
  // finished is emitted on accept and on reject alike, so closing with Escape also resumes here.
  co_await qCoro(dialog.data(), &QDialog::finished);
}
