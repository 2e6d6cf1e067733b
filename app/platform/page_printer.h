#pragma once
// Printing through the system's print dialog. The caller paints its pages; the printer only asks
// where to print them, so tests hand in a printer that paints into a file instead.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QPagedPaintDevice;

class PagePrinter {
 public:
  virtual ~PagePrinter() = default;
  // Asks for a printer under the job name and paints onto it (set up for A4 portrait, whatever
  // paper the user picks: the pages keep their layout); true when printed, false when cancelled.
  virtual QCoro::Task<bool> print(QString jobName, std::function<void(QPagedPaintDevice &)> paint) = 0;
};

// Qt's print dialog over `parent`, awaited without a nested event loop.
class DialogPagePrinter final : public PagePrinter {
 public:
  explicit DialogPagePrinter(QWidget *parent = nullptr) : _parent(parent) {}
  QCoro::Task<bool> print(QString jobName, std::function<void(QPagedPaintDevice &)> paint) override;

 private:
  QPointer<QWidget> _parent;
};
