#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QThread>

#include "app/import/enex_listing.h"
#include "tests/app/import/enex_test_export.h"
#include "tests/support/await_task.h"

namespace enex_listing_test {

// An export in memory that presses the listing's Cancel once `stopAt` bytes were handed out, as a
// person does while the file is being read; `handedOut` counts what was read from it.
class StoppingBuffer final : public QBuffer {
 public:
  StoppingBuffer(QByteArray bytes, qint64 stopAt, EnexListingStop stop, std::shared_ptr<std::atomic<qint64>> handedOut)
      : _stopAt(stopAt), _stop(std::move(stop)), _handedOut(std::move(handedOut)) {
    setData(std::move(bytes));
  }

 protected:
  qint64 readData(char *data, qint64 maxSize) override {
    const qint64 n = QBuffer::readData(data, maxSize);
    if (n > 0 && (*_handedOut += n) >= _stopAt) _stop->store(true);
    return n;
  }

 private:
  qint64 _stopAt;
  EnexListingStop _stop;
  std::shared_ptr<std::atomic<qint64>> _handedOut;
};

TEST(EnexListing, listsOnAWorkerAndTellsHowFarOnTheCallersThread) {
  const QByteArray bytes = enex_test::exportOf(40, 30 * 1024);  // about 1.6 MB
  const EnexScan direct = scanEnexFile(enex_test::sourceOf(bytes));
  QList<EnexListingProgress> heard;
  bool offThread = false;
  const EnexScan listed = await(listEnexFile(enex_test::sourceOf(bytes), std::make_shared<std::atomic<bool>>(false),
                                             [&](EnexListingProgress progress) {
                                               offThread |= QThread::currentThread() != qApp->thread();
                                               heard.append(progress);
                                             }));
  ASSERT_EQ(listed.notes.size(), 40);
  EXPECT_EQ(listed.notes.size(), direct.notes.size());
  EXPECT_EQ(listed.notes.last().title, QStringLiteral("Note 39"));
  EXPECT_EQ(listed.notes.last().stats.attCount, 1);
  EXPECT_FALSE(offThread);
  ASSERT_GE(heard.size(), 3) << "a file of more than a megabyte is told in steps";
  for (qsizetype i = 1; i < heard.size(); ++i) {
    EXPECT_GE(heard[i].bytesRead, heard[i - 1].bytesRead);
    EXPECT_GE(heard[i].notes, heard[i - 1].notes);
  }
  EXPECT_EQ(heard.last(), (EnexListingProgress{bytes.size(), bytes.size(), 40}));
}

TEST(EnexListing, aCancelStopsTheReadWhereverItIs) {
  const QByteArray bytes = enex_test::exportOf(6, 400 * 1024);  // notes with pictures of 400 KB
  struct Case {
    const char *when;
    qint64 stopAt;  // bytes handed out when Cancel is pressed; 0: before the listing starts
  };
  const Case cases[] = {{"before the read", 0},
                        {"inside the first note's picture", 100 * 1024},
                        {"in the middle of the file", bytes.size() / 2}};
  for (const Case &c : cases) {
    const EnexListingStop stop = std::make_shared<std::atomic<bool>>(c.stopAt == 0);
    auto handedOut = std::make_shared<std::atomic<qint64>>(0);
    EnexFileSource source;
    source.open = [&bytes, stopAt = c.stopAt, stop, handedOut]() -> std::unique_ptr<QIODevice> {
      auto buffer = std::make_unique<StoppingBuffer>(bytes, stopAt, stop, handedOut);
      buffer->open(QIODevice::ReadOnly);
      return buffer;
    };
    EXPECT_THROW(await(listEnexFile(source, stop, {})), EnexListingCancelled) << c.when;
    // Not a byte more than the piece at hand: the rest of the file is never read.
    EXPECT_LT(handedOut->load(), c.stopAt + 64 * 1024) << c.when;
  }
}

}  // namespace enex_listing_test
