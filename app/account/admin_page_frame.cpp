/*
 * Provides the frame and the small parts from which the administration pages are put together,
 * with their texts and their delete question. addAdminTopBar() builds the bar around a title and
 * leaves the row open at its right end for the page's own buttons, made with adminBarButton(). The
 * back arrow does not close anything itself but passes its click on to the host's arrow.
 */
#include "app/account/admin_page_frame.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/l10n/locale_id.h"

const AppLocalizations &adminTexts(const QObject *view) {
  // A null view is accepted and gives the English texts, without the scope being asked.
  if (LocalizationScope *scope = view ? LocalizationScope::of(view) : nullptr) return scope->localizations();
  static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  return *english;
}

namespace detail_admin_page_frame {

// The icon is drawn in the theme's text colour, so a change of theme draws it anew.
class AdminBarButton final : public QToolButton {
 public:
  AdminBarButton(QString icon, QWidget *parent) : QToolButton(parent), _icon(std::move(icon)) { paintIcon(); }

 protected:
  void changeEvent(QEvent *event) override {
    // The base class handles the event first, so the colour is read from the palette already in
    // force.
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintIcon();
  }

 private:
  void paintIcon() { setIcon(materialIcon(_icon, palette().color(QPalette::WindowText), 22)); }

  QString _icon;
};

}  // namespace detail_admin_page_frame

QToolButton *adminBarButton(QWidget *parent, const QString &icon, const QString &tooltip, const QString &objectName) {
  auto *button = new detail_admin_page_frame::AdminBarButton(icon, parent);
  button->setObjectName(objectName);
  button->setAutoRaise(true);
  button->setToolTip(tooltip);
  button->setIconSize(QSize(22, 22));
  return button;
}

QLabel *adminPageTitle(const QString &text) {
  auto *title = new QLabel(text);
  QFont bold = title->font();
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  bold.setBold(true);
  title->setFont(bold);
  return title;
}

// The position in the stack follows from the order of the calls: added to an empty `body`, this
// page gets index 0.
QWidget *addAdminWaitingPage(QStackedWidget *body) {
  auto *waiting = new QWidget(body);
  auto *centre = new QVBoxLayout(waiting);
  auto *progress = new QProgressBar(waiting);
  // Equal ends of the range make the bar a busy indicator without a percentage.
  progress->setRange(0, 0);
  progress->setMaximumWidth(200);
  centre->addWidget(progress, 0, Qt::AlignCenter);
  body->addWidget(waiting);
  return waiting;
}

QHBoxLayout *addAdminTopBar(QWidget *page, QVBoxLayout *column, QWidget *title) {
  page->setProperty("ownTopBar", true);
  auto *bar = new QWidget(page);
  bar->setObjectName(QStringLiteral("adminTopBar"));
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 8, 8);
  QToolButton *back = adminBarButton(bar, QStringLiteral("arrow_back"), adminTexts(page).back(), QStringLiteral("adminBack"));
  // With the page as context the connection ends when the page is destroyed. If there is no
  // parent, or no "pageBack" button under it, the click has no effect.
  QObject::connect(back, &QToolButton::clicked, page, [page] {
    // The pushed page around this one holds the arrow that removes it.
    if (QWidget *host = page->parentWidget())
      if (auto *hostBack = host->findChild<QToolButton *>(QStringLiteral("pageBack"))) hostBack->click();
  });
  row->addWidget(back);
  title->setParent(bar);
  row->addWidget(title);
  row->addStretch(1);
  column->addWidget(bar);
  return row;
}

// The strings are taken by value because the coroutine outlives the call that started it.
// `context` and the texts are used only before the wait, so either may be gone by the time the
// answer comes.
QCoro::Task<bool> confirmAdminDelete(QWidget *context, QString name, QString title, QString body, QString icon) {
  const AppLocalizations &t = adminTexts(context);
  QPointer<ConfirmDialog> dialog = new ConfirmDialog(context, {title, body, t.cancel(), t.delete_(), false, icon});
  dialog->setObjectName(name);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->cancelButton()->setObjectName(name + QStringLiteral("No"));
  dialog->confirmButton()->setObjectName(name + QStringLiteral("Yes"));
  deleteAfterAnswer(dialog);
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  // Closing the window or pressing Escape rejects the dialog, so it counts as a no.
  co_return result == QDialog::Accepted;
}
