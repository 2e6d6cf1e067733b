/*
 * Supplies the account pages with their layout, small text styles, dialogs and a way to run
 * coroutines from ordinary slots. A dialog normally passes from makeDialog(), where the caller
 * fills its column, to showDialog(), which opens it and awaits the result.
 */
#include "app/account/account_page_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/data/humanize_error.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/shell_dialogs.h"

Q_LOGGING_CATEGORY(lcAccountPages, "AccountPages")

namespace account_page_parts {

// The fallback is built once, at the first call that needs it, and lives until the program ends,
// so the reference stays valid.
const AppLocalizations &texts(const QObject *view) {
  if (LocalizationScope *scope = LocalizationScope::of(view)) return scope->localizations();
  static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  return *english;
}

// The stretches 1 : 100 : 1 give the holder nearly all the width until it reaches `maxWidth`; the
// rest is then split. With 600 in a row of 1000, about 200 stays free on both sides.
QVBoxLayout *centredColumn(QWidget *page, QVBoxLayout *pageLayout, int maxWidth) {
  auto *scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *inner = new QWidget(scroll);
  auto *row = new QHBoxLayout(inner);
  row->addStretch(1);
  auto *holder = new QWidget(inner);
  holder->setMaximumWidth(maxWidth);
  holder->setMinimumWidth(std::min(maxWidth, 320));
  auto *column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 8, 0, 24);
  column->setSpacing(12);
  row->addWidget(holder, 100);
  row->addStretch(1);
  scroll->setWidget(inner);
  pageLayout->addWidget(scroll, 1);
  return column;
}

QWidget *pageTitle(const QString &text, QWidget *parent) {
  auto *title = new QLabel(text, parent);
  title->setObjectName(QStringLiteral("pageTitle"));
  QFont f = title->font();
  f.setPointSizeF(f.pointSizeF() * 1.4);
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  title->setContentsMargins(16, 0, 16, 4);
  return title;
}

QWidget *section(const QString &title, QWidget *content) { return new SectionPanel(content, title); }

QCoro::Task<int> showDialog(QPointer<QDialog> dialog) {
  if (!dialog) co_return 0;
  // Opened before the wait begins; finished() comes from a later close, so its result is not
  // missed.
  dialog->open();
  auto closing = qCoro(dialog.data(), &QDialog::finished);
  const int result = co_await std::move(closing);
  co_return result;
}

void runAction(QCoro::Task<> action, QString what, std::function<void(const QString &)> show) {
  // The lambda captures nothing and takes its values as parameters: those are kept in the
  // coroutine's frame, whereas captures would die with the lambda at the end of runAction().
  auto runner = [](QCoro::Task<> action, QString what, std::function<void(const QString &)> show) -> QCoro::Task<> {
    try {
      co_await std::move(action);
    } catch (const std::exception &error) {
      qCWarning(lcAccountPages).noquote() << what << error.what();
      if (show) show(humanizeError(error));
    }
  };
  runner(std::move(action), std::move(what), std::move(show));
}

void useErrorInk(QWidget *widget) { widget->setStyleSheet(QStringLiteral("color: palette(bright-text);")); }

QWidget *withRelativeSize(QWidget *label, double size) {
  QFont f = label->font();
  // For example, a 14 point font at size 13 becomes 13 points, and a 10 point font about 9.3.
  f.setPointSizeF(f.pointSizeF() * size / 14);
  label->setFont(f);
  return label;
}

QDialog *makeDialog(QWidget *parent, const QString &title, QVBoxLayout **column) {
  auto *dialog = new QDialog(parent);
  // Not deleted on close: that took the answer along (Verify and Save closed their dialogs and
  // nothing followed).
  deleteAfterAnswer(dialog);
  dialog->setWindowTitle(title);
  auto *layout = new QVBoxLayout(dialog);
  auto *heading = new QLabel(title, dialog);
  QFont f = heading->font();
  f.setPointSizeF(f.pointSizeF() * 1.25);
  f.setWeight(QFont::DemiBold);
  heading->setFont(f);
  layout->addWidget(heading);
  *column = layout;
  return dialog;
}

}  // namespace account_page_parts
