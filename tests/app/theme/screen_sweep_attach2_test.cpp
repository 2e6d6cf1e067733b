// What attachments show beyond their previews and the ordinary viewer, read in the light and the
// dark theme: the file card's note on a file too large for a preview, the preview rule as the
// setting and the window's width decide it, and the picture of a vault note with the viewer it
// opens. Each is opened in the signed-in home window as a person opens it, kept as a dump and a
// picture in the tests' output folder, and checked against the figures it is known by.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "app/blocks/attachment_block.h"
#include "app/blocks/attachment_viewer.h"
#include "app/data/notes_repo.h"
#include "app/page/editor_page.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/setting_dropdown_tile.h"
#include "app/settings_screen/settings_screen.h"
#include "app/shell/shell_repo.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_note_editor.h"
#include "app/vault/vault_screen.h"
#include "app/vault/vault_screen_controller.h"
#include "app/vault/vault_session.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "tests/app/shell/home_window.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/attachment_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/app/theme/vault_on_screen.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_attach2_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;
using namespace attachment_on_screen;

// One byte over the largest file that is previewed.
constexpr qint64 tooLarge = 26214401;

Json attachmentBlock(const QString &path, const char *mime, const char *name, qint64 size) {
  return Json{{"type", "attachment"},
              {"data", {{"storage_path", path.toStdString()}, {"mime", mime}, {"file_name", name}, {"size_bytes", size}}}};
}
Json emptyLine() {
  return Json{{"type", "paragraph"}, {"data", {{"delta", Json::array()}}}};
}

// A block's rectangle `local` (in the block) in the window's pixels.
QRect inWindow(QWidget *window, EditorPage *page, const AttachmentBlockWidget *v, const QRectF &local) {
  const QPoint origin = page->editor()->viewport()->mapTo(window, QPoint(0, 0));
  return QRectF(v->mapToGlobal(local.topLeft()) + QPointF(origin), local.size()).toRect();
}

// ---------------------------------------------------------------------------------------------
// The file card's note on a file too large for a preview: seven files of 26,214,401 bytes, the
// four a preview could show (text, PDF, SVG, JSON) and three it never shows (audio, video, an
// archive).

struct CardKind {
  const char *mime, *file;
};
const CardKind cardKinds[] = {
    {"text/plain", "notes.txt"}, {"application/pdf", "plan.pdf"}, {"image/svg+xml", "logo.svg"},
    {"application/json", "data.json"}, {"audio/mpeg", "song.mp3"}, {"video/mp4", "film.mp4"},
    {"application/zip", "all.zip"},
};

const QString tooLargeText = QStringLiteral("Too large for a preview (over 25.0 MB) — you can still open it.");

// The cards as drawn, each cut out of the window's pixels.
struct Cards {
  const QWidget *window = nullptr;
  std::vector<QImage> cards;
  std::vector<AttachmentBlockWidget::Shown> shown;
  explicit Cards(const QWidget *w) : window(w) {}
  // Adds the cards of the note `page` shows in `w`.
  void add(QWidget *w, EditorPage *page, const std::vector<AttachmentBlockWidget *> &blocks) {
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const AttachmentBlockWidget *v : blocks) {
      cards.push_back(shot.copy(inWindow(w, page, v, v->content())));
      shown.push_back(v->shown());
    }
  }
  QRgb fill(int i) const { return cards[i].pixel(4, cards[i].height() / 2); }
  // The card's height read off its fill between its icon and its text.
  int drawnHeight(int i) const {
    const QPoint mid(45, cards[i].height() / 2);
    return runOf(cards[i], mid, QPoint(0, -1)) + runOf(cards[i], mid, QPoint(0, 1)) - 1;
  }
  bool inked(int i, int x, int y) const { return distance(cards[i].pixel(x, y), fill(i)) > 60; }
  // The bands of rows in the card's text column that hold ink: [top, bottom] each.
  std::vector<std::pair<int, int>> textBands(int i) const {
    std::vector<std::pair<int, int>> bands;
    bool inside = false;
    for (int y = 2; y < cards[i].height() - 2; ++y) {
      bool ink = false;
      for (int x = 52; x < cards[i].width() - 48 && !ink; ++x) ink = inked(i, x, y);
      if (ink && !inside) bands.push_back({y, y});
      if (ink) bands.back().second = y;
      inside = ink;
    }
    return bands;
  }
  // The first and last columns with ink in band `b` of the text column.
  std::pair<int, int> inkOfBand(int i, size_t b) const {
    const auto bands = textBands(i);
    if (bands.size() <= b) return {-1, -1};
    int first = -1, last = -1;
    for (int x = 52; x < cards[i].width() - 48; ++x)
      for (int y = bands[b].first; y <= bands[b].second; ++y)
        if (inked(i, x, y)) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }
  // The note's colour: its pixel farthest from the card's fill.
  QRgb noteColour(int i) const {
    const auto bands = textBands(i);
    QRgb far = fill(i);
    if (bands.size() < 3) return far;
    for (int y = bands[2].first; y <= bands[2].second; ++y)
      for (int x = 52; x < cards[i].width() - 48; ++x)
        if (distance(cards[i].pixel(x, y), fill(i)) > distance(far, fill(i))) far = cards[i].pixel(x, y);
    return far;
  }
};

// The ink width of `text` set in the app's font at `pixels`.
int inkWidthOf(const QString &text, int pixels) {
  QFont font;
  font.setPixelSize(pixels);
  QImage image(1200, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QPointF(10, 28), text);
  painter.end();
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (distance(image.pixel(x, y), qRgb(255, 255, 255)) > 60) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return first < 0 ? -1 : last - first + 1;
}

const std::vector<FigureOf<Cards>> tooLargeCardFigures = [] {
  std::vector<FigureOf<Cards>> rows;
  rows.push_back({"every one a file card, not a preview",
                  [](auto &c) {
                    return int(std::count(c.shown.begin(), c.shown.end(), AttachmentBlockWidget::Shown::card));
                  },
                  int(std::size(cardKinds))});
  // A digit a card, in the order above: 3 with the note, 2 without.
  rows.push_back({"lines of text on each card: the note on text, PDF, SVG and JSON only",
                  [](auto &c) {
                    int digits = 0;
                    for (size_t i = 0; i < c.cards.size(); ++i) digits = digits * 10 + int(c.textBands(int(i)).size());
                    return digits;
                  },
                  3333222});
  // The text file's card, read for all the cards with the note.
  rows.push_back({"card on the highest surface container",
                  [](auto &c) { return holds(widget_inspector::colourIn(c.window, c.fill(0)).is("surfaceContainerHighest")); },
                  1});
  rows.push_back({"card with the note 72 high, without it 56", [](auto &c) { return c.drawnHeight(0) * 100 + c.drawnHeight(4); },
                  7256});
  rows.push_back({"the note's text at 12 px, whole: its ink as wide as the note's (to 2 px)",
                  [](auto &c) {
                    const auto ink = c.inkOfBand(0, 2);
                    return ink.first < 0 ? -1 : holds(std::abs(ink.second - ink.first + 1 - inkWidthOf(tooLargeText, 12)) <= 2);
                  },
                  1});
  rows.push_back({"the note in on-surface-variant, as the type line",
                  [](auto &c) { return holds(widget_inspector::colourIn(c.window, c.noteColour(0)).is("onSurfaceVariant")); },
                  1});
  rows.push_back({"the note starts under the type line",
                  [](auto &c) {
                    const auto note = c.inkOfBand(0, 2), type = c.inkOfBand(0, 1);
                    return note.first < 0 || type.first < 0 ? -99 : note.first - type.first;
                  },
                  0});
  return rows;
}();

TEST(ScreenSweepAttach2, TheTooLargeNoteOnTheFileCardIsKeptAsItIsDrawnInBothThemes) {
  Home h(QStringLiteral("sweep_attach2"));
  ASSERT_NE(h.window, nullptr);
  EXPECT_EQ(h.ctl().texts().attNoPreviewTooLarge(QStringLiteral("25.0 MB")), tooLargeText);
  // The four a preview could show in one note, the three it never shows in another (seven do not
  // fit in the window).
  const std::vector<std::vector<CardKind>> notes = {{cardKinds, cardKinds + 4}, {cardKinds + 4, std::end(cardKinds)}};
  h.inBothThemes([&](const QString &look) {
    Cards drawn(h.window);
    for (size_t n = 0; n < notes.size(); ++n) {
      Json blocks = Json::array();
      for (const CardKind &k : notes[n])
        blocks.push_back(attachmentBlock(QStringLiteral("user/%1").arg(QLatin1String(k.file)), k.mime, k.file, tooLarge));
      blocks.push_back(emptyLine());
      h.openNoteWith(QStringLiteral("Large files %1").arg(n + 1), blocks, notes[n].size());
      h.save(h.window, QStringLiteral("too_large_cards_%1").arg(n + 1), look);
      drawn.add(h.window, h.s->activePage(), h.attachments());
    }
    expectFigures(drawn, tooLargeCardFigures);
  });
}

// ---------------------------------------------------------------------------------------------
// The preview rule in the running window: a text file whose block gives it exactly the largest size
// that is previewed (26,214,400 bytes) and the too-large PDF, under each preview setting chosen on
// the settings page, with the window 720 and 719 px wide.

// The three settings in the order the settings page offers them.
const AttachmentPreviewMode previewModes[] = {AttachmentPreviewMode::always, AttachmentPreviewMode::wideOnly,
                                               AttachmentPreviewMode::never};

// What the two blocks showed under each setting (index as above) at 720 and at 719 px.
struct RuleReadings {
  int previewed[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  int noteLines[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
};

const std::vector<FigureOf<RuleReadings>> previewRuleFigures = {
    {"always at 720: the preview", [](auto &r) { return r.previewed[0][0]; }, 1},
    {"always at 719: the preview", [](auto &r) { return r.previewed[0][1]; }, 1},
    {"wideOnly at 720: the preview", [](auto &r) { return r.previewed[1][0]; }, 1},
    {"wideOnly at 719: the file card", [](auto &r) { return r.previewed[1][1]; }, 0},
    {"never at 720: the file card", [](auto &r) { return r.previewed[2][0]; }, 0},
    {"never at 719: the file card", [](auto &r) { return r.previewed[2][1]; }, 0},
    // A digit a reading, always, wideOnly, never, each at 720 then 719.
    {"the too-large PDF's card with its note (3 lines) at every setting and width",
     [](auto &r) {
       int digits = 0;
       for (const auto &mode : r.noteLines)
         for (int lines : mode) digits = digits * 10 + std::max(0, lines);
       return digits;
     },
     333333},
};

// The window made `width` wide, as a person drags its edge.
bool widen(Home &h, int width) {
  const bool done = settleUntil(h.world.clock, 1, [&] {
    h.window->resize(width, 900);
    return h.window->width() == width;
  });
  h.s->frame();
  return done;
}

// The preview setting chosen on the settings page with the keyboard, then the page left by its
// back arrow.
void choosePreviewSetting(Home &h, int index) {
  SettingsScreen *screen = shell_on_screen::openSettings(h.world, h.s->shell.get());
  ASSERT_NE(screen, nullptr);
  QComboBox *choice = nullptr;
  for (SettingDropdownTile *tile : screen->findChildren<SettingDropdownTile *>())
    for (QLabel *label : tile->findChildren<QLabel *>())
      if (tile->isVisible() && label->text() == h.ctl().texts().settingAttPreview()) choice = tile->comboBox();
  ASSERT_NE(choice, nullptr);
  choice->setFocus();
  for (int i = 0; i < 3 && choice->currentIndex() != index; ++i)
    QTest::keyClick(choice, choice->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
  ASSERT_TRUE(settleUntil(h.world.clock, 1,
                          [&] { return h.world.app->settings()->values().attachmentPreview == previewModes[index]; }));
  QPointer<SettingsScreen> shown = screen;
  QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("settingsBack")), Qt::LeftButton);
  ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return !shown || !shown->isVisible(); }));
  h.s->frame();
}

TEST(ScreenSweepAttach2, ThePreviewRuleFollowsTheSettingAndTheWindowsWidthInBothThemes) {
  Home h(QStringLiteral("sweep_attach2"));
  ASSERT_NE(h.window, nullptr);
  QByteArray text;
  for (int i = 0; i < 12; ++i) text += "A line of the list\n";
  const QString path = h.upload(text, QStringLiteral("list.txt"), QStringLiteral("text/plain"));
  h.openNoteWith(QStringLiteral("Rule"),
                 Json::array({attachmentBlock(path, "text/plain", "list.txt", tooLarge - 1), emptyLine(),
                              attachmentBlock(QStringLiteral("user/big.pdf"), "application/pdf", "big.pdf", tooLarge),
                              emptyLine()}),
                 2);
  h.inBothThemes([&](const QString &look) {
    RuleReadings r;
    ASSERT_TRUE(widen(h, 720));
    for (int mode = 0; mode < 3; ++mode) {
      choosePreviewSetting(h, mode);
      for (int narrow = 0; narrow < 2; ++narrow) {
        ASSERT_TRUE(widen(h, 720 - narrow));
        // Read once the text has come where it is previewed.
        settleUntil(h.world.clock, 5, [&] {
          const auto shown = h.attachments();
          return shown.size() == 2 && shown[0] && shown[0]->shown() != AttachmentBlockWidget::Shown::loading;
        });
        h.s->frame();
        const auto shown = h.attachments();
        ASSERT_EQ(shown.size(), 2u);
        r.previewed[mode][narrow] = holds(shown[0]->shown() == AttachmentBlockWidget::Shown::preview);
        Cards drawn(h.window);
        drawn.add(h.window, h.s->activePage(), shown);
        r.noteLines[mode][narrow] = int(drawn.textBands(1).size());
        if (mode == 1)
          h.save(h.window, QStringLiteral("preview_rule_wideOnly_%1").arg(720 - narrow), look);
      }
      ASSERT_TRUE(widen(h, 720));
    }
    expectFigures(r, previewRuleFigures);
    choosePreviewSetting(h, 1);
  });
  widen(h, 1400);
}

// ---------------------------------------------------------------------------------------------
// A vault note's picture (800 x 200, all red, sealed): shown from its decrypted bytes in the note,
// and the viewer a tap on it opens.

// The picture in the vault note as drawn: the window's pixels and the picture in them.
struct VaultPicture {
  QImage shot;
  QRect picture;
  const AttachmentBlockWidget *block = nullptr;
  VaultPicture(QWidget *window, EditorPage *page, const AttachmentBlockWidget *v) : block(v) {
    shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    picture = inWindow(window, page, v, v->pictureRect());
  }
  bool red(QPoint p) const { return distance(shot.pixel(p), qRgb(255, 0, 0)) <= 12; }
};

const std::vector<FigureOf<VaultPicture>> vaultPictureFigures = {
    {"the picture from its bytes", [](auto &p) { return holds(p.block->shown() == AttachmentBlockWidget::Shown::picture); }, 1},
    // 800 x 200 bounded to 520 x 360: 520 x 130 (to a pixel: the note's column may start on a
    // half pixel, which leaves the picture's edges half drawn).
    {"drawn width, bounded to 520",
     [](auto &p) {
       const QPoint mid = p.picture.center();
       return holds(std::abs(runOf(p.shot, mid, QPoint(1, 0)) + runOf(p.shot, mid, QPoint(-1, 0)) - 1 - 520) <= 1);
     },
     1},
    {"drawn height 130",
     [](auto &p) {
       const QPoint mid = p.picture.center();
       return holds(std::abs(runOf(p.shot, mid, QPoint(0, 1)) + runOf(p.shot, mid, QPoint(0, -1)) - 1 - 130) <= 1);
     },
     1},
    {"no badge in its top-right corner", [](auto &p) { return holds(p.red(p.picture.topRight() + QPoint(-18, 18))); }, 1},
    // The pointer rests on the picture: no alignment bar at its top-left, no handle at its right.
    {"no alignment bar and no resize handle under the pointer",
     [](auto &p) {
       return holds(!p.block->controlsShown() && p.red(p.picture.topLeft() + QPoint(12, 12)) &&
                    p.red(QPoint(p.picture.right() - 4, p.picture.center().y())));
     },
     1},
};

// The viewer read off the dialog a tap on the picture opened.
using BytesViewer = ViewerShot;

const std::vector<FigureOf<BytesViewer>> bytesViewerFigures = {
    {"covers the window it was opened from", [](auto &v) { return holds(v.dialog->geometry() == v.window->geometry()); }, 1},
    {"barrier nearly black: no channel above 40 in its corner", [](auto &v) { return holds(v.nearlyBlackBarrier()); }, 1},
    // 800 x 200 fitted into the viewer less 12 around ("contain"): 1376 x 344, in the middle.
    {"picture fitted: drawn width", [](auto &v) { return v.redRun(true); }, 1376},
    {"picture fitted: drawn height", [](auto &v) { return v.redRun(false); }, 344},
    {"picture in the middle: room above less room below", [](auto &v) { return v.offCentre(); }, 0},
    {"no open or download: the close button alone",
     [](auto &v) {
       QStringList tips;
       for (const InspectedWidget *b : allOfClass(v.drawn, "QToolButton")) tips << b->toolTip;
       return holds(tips == QStringList{QStringLiteral("Close")});
     },
     1},
    {"its icon white",
     [](auto &v) {
       const InspectedWidget *b = ofClass(v.drawn, "QToolButton");
       return b ? holds(b->ink.rgb == qRgb(255, 255, 255)) : -1;
     },
     1},
    {"on the dark strip in the top-right corner: 12 from the right (x 100) and 12 from the top",
     [](auto &v) { return v.stripCorner(); }, 1212},
    {"zoom up to five times (x 100)", [](auto &v) { return v.zoomedAtMost(); }, 500},
};

TEST(ScreenSweepAttach2, AVaultNotesPictureAndItsViewerAreKeptAsTheyAreDrawnInBothThemes) {
  Home h(QStringLiteral("sweep_attach2"));
  ASSERT_NE(h.window, nullptr);
  VaultSession &vault = *h.world.app->vaultSession();
  await(vault.setup(QStringLiteral("135790")));
  const SealedNote first = vault.encryptNote(QStringLiteral("Safe"), Json::object());
  const QString noteId = await(vault.api().createVaultNote(first.ciphertext, first.noteKeyWrapped));
  const QByteArray png = home_window::pngOf(800, 200);
  const SealedBytes sealed = vault.encryptBytes(png);
  const QString md5 = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Md5).toHex());
  const QString path = await(vault.api().uploadEncryptedAttachment(sealed.bytes, QStringLiteral("safe.png"), md5,
                                                                   sealed.keyWrapped, QStringLiteral("image/png"), noteId));
  const SealedNote withPicture = vault.encryptNote(
      QStringLiteral("Safe"),
      Json{{"document",
            {{"type", "page"},
             {"children", Json::array({attachmentBlock(path, "image/png", "safe.png", png.size()), emptyLine()})}}}});
  await(vault.api().updateVaultNote(noteId, withPicture.ciphertext, withPicture.noteKeyWrapped));

  VaultScreen *screen = vault_on_screen::openVault(*h.s, VaultScreenController::Body::unlocked);
  ASSERT_NE(screen, nullptr);
  vault_on_screen::clickVaultRow(screen, noteId);
  EditorPage *page = nullptr;
  const auto picture = [&]() -> AttachmentBlockWidget * {
    VaultNoteEditor *editor = screen->inlineEditor();
    page = editor && editor->isVisible() ? editor->page() : nullptr;
    const auto shown = attachmentsOf(page);
    return shown.size() == 1 && shown[0] && !shown[0]->pictureRect().isEmpty() ? shown[0] : nullptr;
  };
  h.inBothThemes([&](const QString &look) {
    ASSERT_TRUE(settleUntil(h.world.clock, 20, [&] { return picture() != nullptr; }));
    h.s->frame();
    AttachmentBlockWidget *v = picture();
    const QPoint middle = v->mapToGlobal(v->pictureRect().center()).toPoint();
    QTest::mouseMove(page->editor()->viewport(), middle);
    h.s->frame();
    h.save(h.window, QStringLiteral("vault_picture"), look);
    expectFigures(VaultPicture(h.window, page, v), vaultPictureFigures);

    // A tap on the picture opens the viewer; its close button closes it.
    QTest::mouseClick(page->editor()->viewport(), Qt::LeftButton, {}, middle);
    QDialog *viewer = nullptr;
    ASSERT_TRUE(settleUntil(h.world.clock, 5, [&] { return (viewer = shell_on_screen::shownDialog()) != nullptr; }));
    h.s->frame();
    h.save(viewer, QStringLiteral("vault_viewer"), look);
    expectFigures(BytesViewer(viewer, h.window), bytesViewerFigures);
    QToolButton *close = viewer->findChild<QToolButton *>();
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(settleUntil(h.world.clock, 5, [&] { return shell_on_screen::shownDialog() == nullptr; }));
    h.s->frame();
  });
}

}  // namespace screen_sweep_attach2_test
