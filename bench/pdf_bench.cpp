// A long note to PDF: 10,000 blocks (paragraphs, headings, lists, to-dos) with 50 photographs and
// 20 tables, laid out and written as a PDF file. Goal: at most 5 s per export and at most 300 MB
// peak memory for the whole process (`peak_rss_mb`, the kernel's high-water mark).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "app/convert/pdf_layout.h"
#include "app/convert/pdf_writer.h"
#include "bench/bench_editor.h"

namespace {

// Finds the "VmHWM:" line, drops its six-character label and divides the kilobyte figure by 1024:
// "VmHWM: 307200 kB" gives 300.0. Returns 0 when the status file cannot be opened or holds no such
// line, so a 0 in the results means no reading.
double peakRssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

// A photograph-like JPEG of 1600 × 1200 pixels, different for every index.
QByteArray photo(int index) {
  QImage image(1600, 1200, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 1600, 1200);
  // 37 and 360 share no factor, so the 50 indices used here give 50 different starting hues: index
  // 10 starts at 370 % 360 = 10 and ends at 490 % 360 = 130.
  gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 160, 220));
  gradient.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 200, 90));
  painter.fillRect(image.rect(), gradient);
  for (int i = 0; i < 40; ++i)
    painter.fillRect(QRect((i * 97 + index * 13) % 1500, (i * 53) % 1100, 120, 80), QColor::fromHsv(i * 9 % 360, 200, 200));
  // Ends the painting before the image is read for encoding.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

Json text(const QString &value) { return Json::array({Json{{"insert", toStd(value)}}}); }

Json longNote() {
  Json children = Json::array();
  for (int i = 0; i < 10000; ++i) {
    const QString line = QStringLiteral("Line %1 of a long note, with enough words to fill part of the width.").arg(i);
    // The order of the cases matters: photo and table positions are also multiples of 50, so both
    // must be tested before the headings. Photos fall on 100, 300, … 9900, and i / 200 numbers
    // them 0 to 49, the same paths the benchmark fills. Tables fall on 250, 750, … 9750, which
    // makes 20.
    if (i % 200 == 100) {
      children.push_back({{"type", "attachment"},
                          {"data", {{"storage_path", toStd(QStringLiteral("u/photo-%1.jpg").arg(i / 200))},
                                    {"mime", "image/jpeg"},
                                    {"file_name", "photo.jpg"}}}});
    } else if (i % 500 == 250) {
      // Cells go in row by row, 20 per table, each with its own position and one paragraph as its
      // child.
      Json cells = Json::array();
      for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
          cells.push_back({{"type", "table/cell"},
                           {"data", {{"rowPosition", r}, {"colPosition", c}}},
                           {"children", Json::array({{{"type", "paragraph"},
                                                      {"data", {{"delta", text(QStringLiteral("r%1 c%2").arg(r).arg(c))}}}}})}});
      children.push_back({{"type", "table"}, {"data", {{"rowsLen", 5}, {"colsLen", 4}}}, {"children", cells}});
    } else if (i % 50 == 0) {
      children.push_back({{"type", "heading"}, {"data", {{"level", 2}, {"delta", text(line)}}}});
    } else if (i % 7 == 0) {
      children.push_back({{"type", "todo_list"}, {"data", {{"checked", i % 2 == 0}, {"delta", text(line)}}}});
    } else if (i % 5 == 0) {
      children.push_back({{"type", "numbered_list"}, {"data", {{"delta", text(line)}}}});
    } else {
      children.push_back({{"type", "paragraph"}, {"data", {{"delta", text(line)}}}});
    }
  }
  return Json{{"type", "page"}, {"children", children}};
}

void BM_LongNoteToPdf(benchmark::State &state) {
  QHash<QString, QByteArray> photos;
  for (int i = 0; i < 50; ++i) photos.insert(QStringLiteral("u/photo-%1.jpg").arg(i), photo(i));
  const Json note = longNote();
  PdfExportStyle style;
  // Holds the map by reference, so `photos` must outlive every layout and write that uses this
  // style. A path outside the map gives no value instead of empty bytes.
  style.attachment = [&photos](const QString &path) -> std::optional<QByteArray> {
    if (!photos.contains(path)) return std::nullopt;
    return photos.value(path);
  };
  std::vector<double> times;
  qsizetype pages = 0;
  qsizetype bytes = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // Layout and writing are timed together; the photos and the note were made before the loop and
    // count only towards the peak memory.
    const PdfDocumentLayout layout = layoutNotePdf(note, QStringLiteral("A long note"), style);
    const QByteArray pdf = writePdf(layout);
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
    // Every round exports the same note, so the last round's page count and size stand for all.
    pages = layout.pages.size();
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.data());
  }
  bench::reportPercentiles(state, times);
  state.counters["pages"] = double(pages);
  state.counters["file_mb"] = double(bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(BM_LongNoteToPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
  // Qt picks its platform plugin while the application object is constructed, so this must come
  // first; the benchmark then runs without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
