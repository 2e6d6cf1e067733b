#pragma once
// The signed-in home window with notes holding attachments, and the picture viewer they open, as
// the attachment sweeps read them: opened as a person opens them and measured off their pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/blocks/attachment_block.h"
#include "app/blocks/attachment_viewer.h"
#include "app/data/notes_repo.h"
#include "app/page/editor_page.h"
#include "app/shell/shell_repo.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/widget_inspector.h"

namespace attachment_on_screen {

// 1 when it holds, 0 when not: a yes-or-no row of a table.
inline int holds(bool yes) {
  return yes ? 1 : 0;
}
inline int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// How many pixels from `from` on, stepping by `step`, keep the colour of `from` (to within 12).
inline int runOf(const QImage &shot, QPoint from, QPoint step) {
  const QRgb c = shot.pixel(from);
  int n = 0;
  for (QPoint p = from; shot.rect().contains(p) && distance(shot.pixel(p), c) <= 12; p += step) ++n;
  return n;
}

// Turns the wheel up `notches` times over `view`'s middle.
inline void wheelUp(QWidget *view, int notches) {
  const QPointF at(view->width() / 2.0, view->height() / 2.0);
  for (int i = 0; i < notches; ++i) {
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
  }
}

// The attachment blocks of the note `page` shows, in the document's order.
inline std::vector<AttachmentBlockWidget *> attachmentsOf(EditorPage *page) {
  std::vector<AttachmentBlockWidget *> found;
  if (!page || !page->editor()) return found;
  for (const NodePtr &child : page->editorState()->document().root()->children())
    if (child->type() == QLatin1String("attachment"))
      found.push_back(
          dynamic_cast<AttachmentBlockWidget *>(page->editorState()->renderer()->viewRegistry().viewOf(*child)));
  return found;
}

// The signed-in home window at 1400 x 900 once the first sync has gone through; the desktop's
// palette given back after. Its dumps and pictures are named after `prefix`.
struct Home {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  std::unique_ptr<shell_on_screen::ShellOnScreen> s;
  QWidget *window = nullptr;
  QString prefix;
  explicit Home(QString dumps) : prefix(std::move(dumps)) {
    world.signIn();
    world.start();
    s = std::make_unique<shell_on_screen::ShellOnScreen>(world);
    window = s->shell ? s->shell->window() : nullptr;
    EXPECT_TRUE(settleUntil(world.clock, 50, [&] { return world.uncovered(); }));
  }
  ShellController &ctl() { return s->controller(); }
  // Runs `read` once in each theme, the window settled in it.
  void inBothThemes(const std::function<void(const QString &look)> &read) {
    theme_looks::inBothThemes(world, [this] { s->frame(); }, read);
  }
  void save(QWidget *shown, const QString &name, const QString &look) {
    widget_inspector::saveInspection(shown, QStringLiteral("%1_%2_%3").arg(prefix, name, look));
  }
  // Stores `bytes` as an attachment; answers its storage path.
  QString upload(const QByteArray &bytes, const QString &name, const QString &mime) {
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    return await(ctl().repo().notes()->uploadAttachmentBytes(bytes, name, md5, mime));
  }
  // Opens a new note holding `blocks` (`count` of them attachments), as the list opens it.
  void openNoteWith(const QString &title, const Json &blocks, size_t count = 1) {
    s->openNewNoteWith(title, blocks);
    ASSERT_TRUE(settleUntil(world.clock, 5, [&] {
      const auto shown = attachments();
      return shown.size() == count && std::all_of(shown.begin(), shown.end(), [](auto *v) { return v != nullptr; });
    }));
    s->frame();
  }
  std::vector<AttachmentBlockWidget *> attachments() { return attachmentsOf(s->activePage()); }
  // The open note's first attachment block; none when not drawn.
  AttachmentBlockWidget *attachment() {
    const auto shown = attachments();
    return shown.empty() ? nullptr : shown.front();
  }
};

// The picture viewer as drawn over the window it was opened from.
struct ViewerShot {
  QDialog *dialog = nullptr;
  QWidget *window = nullptr;
  QImage shot;
  const widget_inspector::WindowInspection drawn;
  ViewerShot(QDialog *d, QWidget *w)
      : dialog(d), window(w), shot(d->grab().toImage().convertToFormat(QImage::Format_RGB32)), drawn(d) {}
  QFrame *strip() const { return dialog->findChild<QFrame *>(QStringLiteral("attachmentViewerStrip")); }
  // (The zoom view declares no meta-object of its own: found by its type, not by findChild.)
  ZoomImageView *view() const {
    for (QWidget *w : dialog->findChildren<QWidget *>())
      if (auto *zoom = dynamic_cast<ZoomImageView *>(w)) return zoom;
    return nullptr;
  }
  // The picture (all red) along the viewer's middle row or column.
  int redRun(bool across) const {
    const QPoint mid(shot.width() / 2, shot.height() / 2);
    const QPoint step = across ? QPoint(1, 0) : QPoint(0, 1);
    return runOf(shot, mid, step) + runOf(shot, mid, -step) - 1;
  }
  // The room above the picture less the room below it.
  int offCentre() const {
    const QPoint mid(shot.width() / 2, shot.height() / 2);
    const int above = mid.y() - runOf(shot, mid, QPoint(0, -1)) + 1;
    const int below = shot.height() - mid.y() - runOf(shot, mid, QPoint(0, 1));
    return above - below;
  }
  // The strip's distance from the viewer's right (x 100) and top; -1 when it is not shown.
  int stripCorner() const {
    const QFrame *s = strip();
    return s && s->isVisible() ? (dialog->width() - s->geometry().right() - 1) * 100 + s->geometry().top() : -1;
  }
  // No channel above 40 in the barrier's bottom-left corner.
  bool nearlyBlackBarrier() const {
    const QRgb c = shot.pixel(2, shot.height() - 3);
    return std::max({qRed(c), qGreen(c), qBlue(c)}) <= 40;
  }
  // The zoom after the wheel turned up 40 notches (x 100); -1 without the view.
  int zoomedAtMost() const {
    ZoomImageView *zoom = view();
    if (!zoom) return -1;
    wheelUp(zoom, 40);
    return int(std::lround(zoom->zoom() * 100));
  }
};

}  // namespace attachment_on_screen
