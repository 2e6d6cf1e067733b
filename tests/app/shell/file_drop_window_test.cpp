// Files dragged from the desktop over the open note in the home window and dropped on it, and
// files picked that are too large to attach: what the note shows while a drag hovers, and what a
// person is told when a file cannot be read or is over the size limit.
#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include "app/data/attachment_size_limit.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "localbackend/route_bodies.h"
#include "tests/app/shell/home_window.h"

namespace file_drop_window_test {

// The app turns away what the backend it runs against would refuse, and nothing it would take.
static_assert(kAttachmentSizeLimit == localbackend::uploadBodyBytes);

using home_window::HomeWindow;

// The widget that takes a drag at `at` (page coordinates): the innermost one there that accepts
// drops, as the desktop's drag hands it over.
QWidget *dropTarget(EditorPage *page, const QPoint &at) {
  QWidget *w = page->childAt(at);
  while (w && w != page && !w->acceptDrops()) w = w->parentWidget();
  return w ? w : page;
}

struct Drag {
  HomeWindow &w;
  QMimeData data;
  QPoint at;

  Drag(HomeWindow &window, const QStringList &paths) : w(window) {
    QList<QUrl> urls;
    for (const QString &path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    at = QPoint(w.page()->width() / 2, w.page()->height() / 2);
  }
  QWidget *target() const { return dropTarget(w.page(), at); }
  QPoint local() const { return target()->mapFrom(w.page(), at); }
  void enter() {
    QDragEnterEvent event(local(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target(), &event);
    w.frame();
  }
  void leave() {
    QDragLeaveEvent event;
    QApplication::sendEvent(target(), &event);
    w.frame();
  }
  void drop() {
    enter();
    QDropEvent event(local(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target(), &event);
    w.frame();
  }
};

bool near(QColor a, QColor b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor over(QColor below, QColor tint, double alpha) {
  return QColor::fromRgbF(below.redF() * (1 - alpha) + tint.redF() * alpha, below.greenF() * (1 - alpha) + tint.greenF() * alpha,
                          below.blueF() * (1 - alpha) + tint.blueF() * alpha);
}

// The first pixel of `color` on the line from `from` in steps of `step`; none when the line
// leaves the image first.
std::optional<QPoint> firstOf(const QImage &image, QPoint from, QPoint step, QColor color) {
  for (QPoint p = from; image.rect().contains(p); p += step)
    if (near(image.pixelColor(p), color)) return p;
  return std::nullopt;
}

// While files hover over the note, a box in the middle of the page says they can be dropped: its
// border in the primary colour, its inside the highest surface container, the page around it
// washed with a little of the primary colour. Leaving or dropping takes it away again.
TEST(FileDropWindow, HoveringFilesShowTheCentredDropBoxInTheThemesColours) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("plan.txt"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plan");
  }
  HomeWindow w;
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    const AppTheme theme = buildAppTheme(brightness);
    applyAppTheme(w.shell.get(), theme);
    w.newNote(QStringLiteral("Hi"));
    const QColor primary = QColor::fromRgba(theme.scheme.primary);
    const QColor box = QColor::fromRgba(theme.scheme.surfaceContainerHighest);
    const QImage before = w.page()->grab().toImage();
    const QPoint corner(8, 8);

    Drag drag(w, {path});
    drag.enter();
    const QImage hovering = w.page()->grab().toImage();
    EXPECT_TRUE(near(hovering.pixelColor(corner), over(before.pixelColor(corner), primary, 0.08)))
        << hovering.pixelColor(corner).name().toStdString() << " over " << before.pixelColor(corner).name().toStdString();
    const QPoint middle = hovering.rect().center();
    const auto left = firstOf(hovering, QPoint(0, middle.y()), QPoint(1, 0), primary);
    const auto right = firstOf(hovering, QPoint(hovering.width() - 1, middle.y()), QPoint(-1, 0), primary);
    const auto top = firstOf(hovering, QPoint(middle.x(), 0), QPoint(0, 1), primary);
    const auto bottom = firstOf(hovering, QPoint(middle.x(), hovering.height() - 1), QPoint(0, -1), primary);
    ASSERT_TRUE(left && right && top && bottom) << "no border in the primary colour";
    EXPECT_NEAR((left->x() + right->x()) / 2.0, middle.x(), 2);
    EXPECT_NEAR((top->y() + bottom->y()) / 2.0, middle.y(), 2);
    // A border of two pixels, then the box's own colour.
    EXPECT_TRUE(near(hovering.pixelColor(*left + QPoint(1, 0)), primary));
    EXPECT_TRUE(near(hovering.pixelColor(*left + QPoint(4, 0)), box)) << hovering.pixelColor(*left + QPoint(4, 0)).name().toStdString();
    EXPECT_TRUE(near(hovering.pixelColor(*top + QPoint(0, 4)), box));
    // Something is drawn in the box beside its colour: the icon and the words.
    int inked = 0;
    for (int x = left->x() + 4; x < right->x() - 3; ++x)
      if (!near(hovering.pixelColor(x, middle.y()), box, 40)) ++inked;
    EXPECT_GT(inked, 20);

    drag.leave();
    EXPECT_TRUE(near(w.page()->grab().toImage().pixelColor(corner), before.pixelColor(corner)));
    drag.enter();
    drag.drop();
    EXPECT_TRUE(near(w.page()->grab().toImage().pixelColor(corner), before.pixelColor(corner)));
    EXPECT_TRUE(w.until([&] { return w.blockOf(QStringLiteral("attachment")) != nullptr; }));
  }
}

// A file that cannot be read says why, with the text of the failure; a file over the size limit
// is refused with its size and the limit before it is read or sent, whether dropped or picked.
TEST(FileDropWindow, UnreadableAndTooLargeFilesAreToldAndNothingIsSent) {
  QTemporaryDir dir;
  const QString gone = dir.filePath(QStringLiteral("gone.txt"));
  const QString folder = dir.filePath(QStringLiteral("folder"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString big = dir.filePath(QStringLiteral("big.mov"));
  {
    // Sparse: a hundred mebibytes that take no room on the disk.
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(100LL * 1024 * 1024));
  }
  struct Row {
    const char *name;
    const char *language;
    std::function<void(HomeWindow &)> act;
    QString message;
  };
  const auto dropping = [](QString path) { return [path](HomeWindow &w) { Drag(w, {path}).drop(); }; };
  const QList<Row> rows{
      {"a dropped file that is gone", "en", dropping(gone),
       QStringLiteral("Couldn't read file: ") + gone + QStringLiteral(": No such file or directory")},
      {"a dropped folder", "en", dropping(folder),
       QStringLiteral("Couldn't read file: ") + folder + QStringLiteral(": file to open is a directory")},
      {"a dropped film over the limit", "en", dropping(big),
       QStringLiteral("Attachment \"big.mov\" failed: This attachment is 100.0 MB. The limit is 64.0 MB per file.")},
      {"a dropped film over the limit, in German", "de", dropping(big),
       QStringLiteral("Anhang \"big.mov\" fehlgeschlagen: Dieser Anhang ist 100.0 MB. Das Limit liegt bei 64.0 MB pro Datei.")},
      {"a picked file over the limit", "en",
       [](HomeWindow &w) {
         w.picker.answer = QList<PickedFile>{{QStringLiteral("scan.pdf"), QStringLiteral("/picked/scan.pdf"),
                                              QByteArray(80 * 1024 * 1024, 'x')}};
         w.clickActionBar("attachFile");
       },
       QStringLiteral("Attachment \"scan.pdf\" failed: This attachment is 80.0 MB. The limit is 64.0 MB per file.")},
  };
  HomeWindow w;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    auto language = std::make_unique<LocalizationScope>(LocaleId(QString::fromLatin1(row.language)), w.shell.get());
    w.picker = FakeFilePicker();
    w.newNote(QStringLiteral("Hi"));
    w.world.backend.clearRequestLog();
    row.act(w);
    EXPECT_TRUE(w.until([&] { return w.message() == row.message; })) << w.message().toStdString();
    EXPECT_EQ(w.blockOf(QStringLiteral("attachment")), nullptr);
    for (const LoggedRequest &request : w.world.backend.requestLog())
      EXPECT_FALSE(request.path.startsWith(QStringLiteral("/storage/"))) << request.path.toStdString();
  }
}

}  // namespace file_drop_window_test
