#include "app/import/enex_listing.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QObject>
#include <algorithm>

#include "app/data/local/background.h"

namespace detail_enex_listing {

// Progress is told at most this many times over a file, and never for less than this many bytes.
constexpr qint64 kProgressSteps = 500;
constexpr qint64 kMinProgressStep = 64 * 1024;

// The picked file as the XML reader sees it: counts what was read, tells how far every so many
// bytes, and fails the next read once a stop was asked (the reader then ends with an error).
class WatchedDevice final : public QIODevice {
 public:
  WatchedDevice(QIODevice &inner, const EnexScanWatch &watch, const int &notes)
      : _inner(inner), _watch(watch), _notes(notes), _size(inner.isSequential() ? 0 : inner.size()),
        _step(std::max(kMinProgressStep, _size / kProgressSteps)), _nextReport(_step) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }

  bool isSequential() const override { return true; }
  bool stopped() const { return _watch.stopRequested && _watch.stopRequested(); }
  void report() {
    if (_watch.onProgress) _watch.onProgress(EnexListingProgress{_read, _size, _notes});
  }

 protected:
  qint64 readData(char *data, qint64 maxSize) override {
    if (stopped()) return -1;
    const qint64 n = _inner.read(data, maxSize);
    if (n <= 0) return n;
    _read += n;
    if (_read >= _nextReport) {
      _nextReport = _read + _step;
      report();
    }
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  QIODevice &_inner;
  const EnexScanWatch &_watch;
  const int &_notes;
  const qint64 _size;
  const qint64 _step;
  qint64 _read = 0;
  qint64 _nextReport = 0;
};

}  // namespace detail_enex_listing

EnexScan scanEnexFile(const EnexFileSource &source, const EnexScanWatch &watch) {
  if (watch.stopRequested && watch.stopRequested()) throw EnexListingCancelled();
  const std::unique_ptr<QIODevice> device = source.open ? source.open() : nullptr;
  // A pipe tells no size: it is known to be empty only once it was read.
  if (!device || (!device->isSequential() && device->size() == 0)) throw ImportFormatError(ImportFormatIssue::noContents, "geen inhoud");
  EnexScan scan;
  int found = 0;
  detail_enex_listing::WatchedDevice watched(*device, watch, found);
  try {
    EnexNoteStream stream(watched, source.options);
    while (std::optional<EnexNoteStream::Item> item = stream.next()) {
      if (item->note) {
        scan.notes.append(enexNoteInfo(*item->note, item->ordinal));
        ++found;
      } else if (item->dropped) {
        scan.dropped.append(std::move(*item->dropped));
      }
    }
  } catch (const ImportFormatError &) {
    // A stopped read looks like a file cut short to the XML reader.
    if (watched.stopped()) throw EnexListingCancelled();
    throw;
  }
  if (watched.stopped()) throw EnexListingCancelled();
  watched.report();
  return scan;
}

QCoro::Task<EnexScan> listEnexFile(EnexFileSource source, EnexListingStop stop,
                                   std::function<void(EnexListingProgress)> onProgress) {
  // Progress crosses to this thread as queued calls on a receiver that lives here; the worker has
  // posted its last progress before the result comes back, so the receiver outlives every post.
  QObject receiver;
  QObject *to = &receiver;
  EnexScanWatch watch;
  watch.stopRequested = [stop] { return stop && stop->load(); };
  if (onProgress)
    watch.onProgress = [to, onProgress](EnexListingProgress progress) {
      QMetaObject::invokeMethod(to, [onProgress, progress] { onProgress(progress); }, Qt::QueuedConnection);
    };
  auto listing = runInBackground<EnexScan>([source = std::move(source), watch] { return scanEnexFile(source, watch); });
  EnexScan scan = co_await std::move(listing);
  // A result that was ready at once comes back before the event loop ran: what the worker told
  // on its way is delivered first.
  QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
  co_return scan;
}
