/*
 * Asks for the data of a new or an existing user and gives it back as a form through a coroutine.
 * `showUserDialog` builds the fields, opens the dialog and suspends until it finishes. The OK
 * handler passes the field texts to `acceptUserForm`, which decides whether they will do, and
 * stores the result in an object it shares with the coroutine. Whether `user` holds a value
 * selects edit or create mode.
 */
#include "app/account/user_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <qcoro/qcorosignal.h>

#include "app/account/admin_page_frame.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/outlined_field.h"
#include "app/widgets/shell_dialogs.h"

// Works on plain values, without widgets. In create mode seven password characters give none and
// eight give a form; the length counts UTF-16 units, and blanks count too because the password is
// not trimmed.
std::optional<UserForm> acceptUserForm(bool create, const QString &email, const QString &password, const QString &firstName,
                                       const QString &infix, const QString &lastName, UserRole role,
                                       std::optional<QString> companyId) {
  if (email.trimmed().isEmpty()) return std::nullopt;
  if (create && password.size() < 8) return std::nullopt;
  UserForm form;
  form.email = email.trimmed();
  // Outside create mode the password stays unset, which a receiver can tell apart from an empty
  // one.
  if (create) form.password = password;
  form.firstName = firstName.trimmed();
  form.infix = infix.trimmed();
  form.lastName = lastName.trimmed();
  form.role = role;
  form.companyId = std::move(companyId);
  return form;
}

namespace detail_user_dialog {

// Fields appear in the order of the calls. The returned edit is what the OK handler reads later.
QLineEdit *field(QVBoxLayout *form, QWidget *parent, const QString &name, const QString &label, const QString &text) {
  auto *edit = new QLineEdit(text);
  edit->setObjectName(name);
  form->addWidget(new OutlinedField(label, edit, parent));
  return edit;
}

}  // namespace detail_user_dialog

// Companies and user are taken by value, so they do not depend on the caller's objects while the
// coroutine waits. `context` is used just before the wait.
QCoro::Task<std::optional<UserForm>> showUserDialog(QWidget *context, bool systemAdmin, QList<Company> companies,
                                                    std::optional<Profile> user) {
  using detail_user_dialog::field;
  const AppLocalizations &t = adminTexts(context);
  const bool create = !user.has_value();
  const QString title = user ? t.edit() : t.newUser();
  QPointer<QDialog> dialog = makeWindowModalDialog(context, QStringLiteral("userDialog"), title);
  deleteAfterAnswer(dialog);
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(title, dialog));
  auto *scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget(scroll);
  content->setFixedWidth(int(dialogContentWidth(context, 420)));
  auto *form = new QVBoxLayout(content);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(10);
  QLineEdit *email = field(form, content, QStringLiteral("userEmail"), t.email(), user ? user->email : QString());
  // In edit mode the address is shown but cannot be changed, and it still passes through the check
  // and into the form.
  email->setReadOnly(!create);
  QLineEdit *password = nullptr;
  // Stays null in edit mode; the OK handler tests the pointer and passes an empty text instead.
  if (create) {
    password = field(form, content, QStringLiteral("userPassword"), t.password(), QString());
    password->setEchoMode(QLineEdit::Password);
  }
  QLineEdit *first = field(form, content, QStringLiteral("userFirstName"), t.firstName(),
                           user ? user->firstName.value_or(QString()) : QString());
  QLineEdit *infix = field(form, content, QStringLiteral("userInfix"), t.infix(), user ? user->infix.value_or(QString()) : QString());
  QLineEdit *last = field(form, content, QStringLiteral("userLastName"), t.lastName(),
                          user ? user->lastName.value_or(QString()) : QString());
  // Both stay null for someone who is not a system administrator. The OK handler then keeps the
  // user's present role and company, or for a new user takes the plain user role and no company.
  QComboBox *role = nullptr;
  QComboBox *company = nullptr;
  if (systemAdmin) {
    role = new QComboBox();
    role->setObjectName(QStringLiteral("userRole"));
    // The role travels as item data, so neither the translated text nor the order of the entries
    // matters when it is selected here or read back on OK.
    role->addItem(t.roleUser(), int(UserRole::user));
    role->addItem(t.roleCompanyAdmin(), int(UserRole::companyAdmin));
    role->addItem(t.roleSystemAdmin(), int(UserRole::systemAdmin));
    role->setCurrentIndex(role->findData(int(user ? user->role : UserRole::user)));
    form->addWidget(new OutlinedField(t.role(), role, content));
    company = new QComboBox();
    company->setObjectName(QStringLiteral("userCompany"));
    // An empty id stands for no company, and the OK handler turns it back into an unset value.
    // This entry must stay first, because index 0 is selected when the user has no company.
    company->addItem(t.noCompany(), QString());
    for (const Company &c : companies) company->addItem(c.name, c.id);
    const std::optional<QString> current = user ? user->companyId : std::nullopt;
    company->setCurrentIndex(current ? std::max(0, company->findData(*current)) : 0);
    form->addWidget(new OutlinedField(t.company(), company, content));
  }
  scroll->setWidget(content);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area asks for little room of its own: size it to the form, which scrolls only
  // when the screen is lower than the form.
  content->ensurePolished();
  // Measured after polishing, since styles and fonts can change the size hint.
  const QSize formSize(std::max(content->minimumWidth(), content->sizeHint().width()), content->sizeHint().height());
  const QScreen *screen = context ? context->screen() : nullptr;
  // Keeps 240 of the screen height for what surrounds the form, but grants at least 200. With 900
  // available the room is 660: a form 500 high shows whole, one of 700 gets 660 and scrolls.
  // Without a screen the form gets its full height.
  const int room = screen ? std::max(200, screen->availableGeometry().height() - 240) : formSize.height();
  const bool scrolls = formSize.height() > room;
  // The bar's width is added just when it will show; otherwise it would cover the right edge, as
  // sideways scrolling is off.
  scroll->setMinimumSize(formSize.width() + (scrolls ? scroll->verticalScrollBar()->sizeHint().width() : 0),
                         std::min(formSize.height(), room));
  column->addWidget(scroll, 1);
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel())->setObjectName(QStringLiteral("userCancel"));
  QPushButton *ok = addFilledButton(buttons, t.ok());
  ok->setObjectName(QStringLiteral("userOk"));
  column->addWidget(buttons);

  // Shared because the handler captures by value: a plain optional would be copied into it, and
  // the coroutine would never see the result.
  auto answer = std::make_shared<std::optional<UserForm>>();
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [=] {
    // Without the role box the existing role is passed on unchanged.
    const UserRole chosenRole = role ? UserRole(role->currentData().toInt()) : (user ? user->role : UserRole::user);
    std::optional<QString> chosenCompany = user ? user->companyId : std::nullopt;
    if (company) {
      const QString id = company->currentData().toString();
      chosenCompany = id.isEmpty() ? std::nullopt : std::optional(id);
    }
    *answer = acceptUserForm(create, email->text(), password ? password->text() : QString(), first->text(), infix->text(),
                             last->text(), chosenRole, chosenCompany);
    // Input that is not acceptable keeps the dialog open without a message.
    if (*answer) dialog->accept();
  });
  dialog->open();
  (create ? email : first)->setFocus();
  // The dialog is already open and the event loop keeps running; the coroutine resumes with the
  // result code.
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  // Past this point the form is present, because the OK handler accepts the dialog only after
  // storing one.
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *answer;
}
