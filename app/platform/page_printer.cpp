#include "app/platform/page_printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>
#include <qcoro/qcorosignal.h>

QCoro::Task<bool> DialogPagePrinter::print(QString jobName, std::function<void(QPagedPaintDevice &)> paint) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(jobName);
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  printer->setFullPage(true);
  QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), _parent);
  dialog->setObjectName(QStringLiteral("printDialog"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  // Deleted only after the answer arrived (it reaches this coroutine through the dialog) and
  // before the printer it points at.
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  delete dialog.data();
  if (result != QDialog::Accepted) co_return false;
  // The pages were laid out for A4: keep that size whatever the dialog changed.
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setPageOrientation(QPageLayout::Portrait);
  printer->setFullPage(true);
  paint(*printer);
  co_return true;
}
