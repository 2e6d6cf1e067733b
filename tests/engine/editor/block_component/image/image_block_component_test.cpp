// The image block's view in a real editor window: the builder's check, the picture sources, the
// resize strips (one transaction per drag, never narrower than 30) and the popup of an empty image.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/image/image_block_component.h"
#include "engine/editor/block_component/image/image_file_picker.h"
#include "engine/editor/block_component/image/local_image_access.h"
#include "engine/editor/block_component/image/upload_image_menu.h"
#include "engine/history/undo_manager.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "tests/engine/editor/block_component/editor_window.h"

namespace {

// The default picture is twice as wide as high, which the size checks rely on, and a single green
// throughout.
QByteArray pngBytes(QSize size = QSize(200, 100)) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(QColor(0x2E, 0x7D, 0x32));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Going through JSON lets a test leave the width out altogether, and an empty url makes an empty
// image block.
NodePtr image(const QString &url, const char *align, std::optional<double> width = std::nullopt) {
  Json data{{"url", url.toStdString()}, {"align", align}};
  if (width) data["width"] = *width;
  return Node::fromJson(Json{{"type", "image"}, {"data", data}});
}

// Pictures decode on worker threads: wait for them, then let their results arrive.
void settle(EditorWindow &w) {
  // The order matters: the workers finish first, then their queued results are delivered, and only
  // then do the frames lay out with the picture's real size.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  w.frames();
}

// The default path fits these documents, which have a paragraph first and the image second. The
// result is null if there is no view there or it is of another type.
ImageBlockComponentWidget *imageView(EditorWindow &w, const Path &path = {1}) {
  return dynamic_cast<ImageBlockComponentWidget *>(w.viewOf(path));
}

// The resources are shared, not copied, so a test that keeps the pointer can change them later, as
// the local file test does with allowFile().
BlockComponentBuilderMap buildersWith(std::shared_ptr<ImageBlockResources> resources) {
  BlockComponentBuilderMap builders = standardBlockComponentBuilderMap();
  builders.insert(QStringLiteral("image"), std::make_shared<ImageBlockComponentBuilder>(BlockComponentConfiguration(), resources));
  return builders;
}

}  // namespace

TEST(ImageBlockBuilder, acceptsOnlyBlocksWithoutTextAndChildren) {
  ImageBlockComponentBuilder builder;
  EXPECT_TRUE(builder.validate(*imageNode(QStringLiteral("abcd"))));
  // An empty delta is already enough for a refusal: what counts is that the attribute is there.
  EXPECT_FALSE(builder.validate(*Node::fromJson(Json{{"type", "image"}, {"data", {{"delta", Json::array()}}}})));
  // This image has no delta of its own, so only its child can be the reason for the refusal.
  EXPECT_FALSE(builder.validate(*Node::fromJson(
      Json{{"type", "image"}, {"children", {{{"type", "paragraph"}, {"data", {{"delta", Json::array()}}}}}}})));
}

TEST(ImageBlockView, base64PictureIsShownAtItsWidthAndSelectedAsAWhole) {
  const QString base64 = QString::fromLatin1(pngBytes().toBase64());
  EditorWindow w(Document(pageNode({paragraphNode(QStringLiteral("x")), image(base64, "left", 300)})));
  settle(w);
  ImageBlockComponentWidget *view = imageView(w);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->pictureState(), ImageBlockComponentWidget::PictureState::loaded);
  // The stored width sets the scale and the height follows the picture's shape: 300 * 100 / 200 =
  // 150.
  EXPECT_EQ(view->pictureRect().width(), 300);
  EXPECT_EQ(view->pictureRect().height(), 150);
  EXPECT_EQ(view->pictureRect().left(), 0);
  EXPECT_EQ(view->cursorStyle(), CursorStyle::cover);
  // A click on the picture selects the block from offset 0 to 1.
  w.click(view->mapToGlobal(view->pictureRect().center()));
  ASSERT_TRUE(w.state.selection());
  // Normalized, because the test does not care which end the click made the start.
  EXPECT_EQ(w.state.selection()->normalized(), Selection(Position({1}, 0), Position({1}, 1)));
}

TEST(ImageBlockView, localFilesShowOnlyWhenAllowed) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("picture.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pngBytes());
  file.close();

  auto resources = std::make_shared<ImageBlockResources>();
  resources->localAccess = std::make_shared<LocalImageAccess>();
  {
    // The inner scope closes this window before access is granted, so the second window starts
    // loading from nothing.
    EditorWindow w(Document(pageNode({paragraphNode(), image(path, "center")})), true, QSize(700, 560),
                   buildersWith(resources));
    settle(w);
    EXPECT_EQ(imageView(w)->pictureState(), ImageBlockComponentWidget::PictureState::failed);
    // A picture that fails has no size of its own, so its box takes a fixed height.
    EXPECT_EQ(imageView(w)->pictureRect().height(), ImageBlockComponentWidget::failedHeight);
  }
  // Both windows use the same resources, so this permission is the only difference between failing
  // and loading.
  resources->localAccess->allowFile(path);
  EditorWindow w(Document(pageNode({paragraphNode(), image(path, "center")})), true, QSize(700, 560),
                 buildersWith(resources));
  settle(w);
  EXPECT_EQ(imageView(w)->pictureState(), ImageBlockComponentWidget::PictureState::loaded);
}

TEST(ImageBlockView, aResizeDragWritesTheWidthOnceWithinItsLimits) {
  const QString base64 = QString::fromLatin1(pngBytes().toBase64());
  struct Case {
    const char *align;
    bool rightStrip;
    double move;
    double stored;
  };
  // All cases start from a width of 400. On an aligned picture the width changes by the move, 400
  // + 50 = 450, and pulling the left strip to the left also widens it. A centred picture changes
  // on both sides, 400 + 2 * 50 = 500. Pushing the left strip 1000 to the right would give -600,
  // which is held at 30.
  const Case cases[] = {
      {"left", true, 50, 450},      // the right strip grows a left-aligned picture by the move
      {"center", true, 50, 500},    // both sides move for a centred one
      {"right", false, -50, 450},   // the left strip of a right-aligned one
      {"left", false, 1000, 30},    // never narrower than 30
  };
  for (const Case &c : cases) {
    EditorWindow w(Document(pageNode({paragraphNode(), image(base64, c.align, 400)})));
    settle(w);
    w.clock.advance(1000);
    ImageBlockComponentWidget *view = imageView(w);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->pictureState(), ImageBlockComponentWidget::PictureState::loaded);
    // Taken after the window is set up, so that only the steps added by the drag are compared.
    const int steps = w.state.undoManager().undoCount();
    int transactions = 0;
    // Counting only the "after" events counts each transaction once.
    QObject::connect(&w.state, &EditorState::transactionStream, [&transactions](const TransactionEvent &event) {
      if (event.time == TransactionTime::after) ++transactions;
    });
    const QRectF strip = c.rightStrip ? view->rightStripRect() : view->leftStripRect();
    const QPointF from = view->mapToGlobal(strip.center());
    // The pointer has to be over the strip before the drag: that is what marks the view as hovered
    // and changes the cursor's shape.
    w.hover(from);
    EXPECT_TRUE(view->hovering());
    EXPECT_EQ(w.viewport()->cursor().shape(), Qt::SizeHorCursor);
    w.drag(from, from + QPointF(c.move, 0));
    const NodePtr node = w.state.getNodeAtPath({1});
    EXPECT_EQ(node->attributes().at("width").get<double>(), c.stored) << c.align;
    // The drag sends four moves, yet only one transaction may come out of it, so the moves in
    // between must not write to the document.
    EXPECT_EQ(transactions, 1) << c.align;
    EXPECT_EQ(w.state.undoManager().undoCount(), steps + 1) << c.align;
    // The attribute is changed by now, but the view's rectangle follows only with the next layout.
    w.frames();
    EXPECT_EQ(imageView(w)->pictureRect().width(), c.stored);
    // Undo shows the old width again.
    w.clock.advance(1000);
    // One undo has to bring back the full 400, since the whole drag is a single step.
    w.state.undoManager().undo();
    w.frames();
    EXPECT_EQ(imageView(w)->pictureRect().width(), 400) << c.align;
  }
}

TEST(ImageBlockView, anEmptyImageOpensTheUploadPopupAndTakesTheAddress) {
  auto resources = std::make_shared<ImageBlockResources>();
  resources->localAccess = std::make_shared<LocalImageAccess>();
  resources->network = [] { return nullptr; };  // no network in tests: the picture fails
  // Answers at once that no file was chosen, so no file dialog can open during the test.
  class NoPicker : public ImageFilePicker {
   public:
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return std::nullopt; }
  };
  resources->filePicker = std::make_shared<NoPicker>();
  EditorWindow w(Document(pageNode({paragraphNode(), image(QString(), "center")})), true, QSize(700, 560),
                 buildersWith(resources));
  ImageBlockComponentWidget *view = imageView(w);
  ASSERT_NE(view, nullptr);
  // There is no settle() before this check, as an empty address leaves nothing to decode.
  ASSERT_EQ(view->pictureState(), ImageBlockComponentWidget::PictureState::empty);
  w.click(view->mapToGlobal(view->pictureRect().center()));
  // Lets the work queued by the click run, so that the popup can be found in the overlay.
  QCoreApplication::processEvents();
  UploadImageMenu *menu = w.editor->overlay()->findChild<UploadImageMenu *>();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(w.editor->overlay()->geometry().contains(menu->geometry()));
  // The width follows the window: the editor has no parent and is its own window, so 0.3 * 700 =
  // 210.
  EXPECT_EQ(menu->width(), qRound(0.3 * w.editor->window()->width()));
  menu->addressField()->setText(QStringLiteral("https://example.com/picture.png"));
  // Sent straight to the address field, so the test does not depend on which widget has the focus.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(menu->addressField(), &enter);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.state.getNodeAtPath({1})->attributes().at("url").get<std::string>(), "https://example.com/picture.png");
  EXPECT_EQ(w.editor->overlay()->findChild<UploadImageMenu *>(), nullptr);
  w.frames();
  // The address was stored and used: the block is no longer empty, and with no network its picture
  // fails.
  EXPECT_EQ(imageView(w)->pictureState(), ImageBlockComponentWidget::PictureState::failed);
}

TEST(ImageBlockView, WordsInTheImageBoxTakeTheNotesTextColour) {
  // A dark theme's note text is light; the failure and empty texts must read on its background.
  const QColor noteText(0x20, 0xB0, 0x20);
  auto resources = std::make_shared<ImageBlockResources>();
  resources->localAccess = std::make_shared<LocalImageAccess>();
  resources->network = [] { return nullptr; };  // no network in tests: the picture fails
  struct Case {
    const char *name;
    QString url;
    ImageBlockComponentWidget::PictureState state;
  };
  const Case cases[] = {
      {"failed", QStringLiteral("https://example.com/a.png"), ImageBlockComponentWidget::PictureState::failed},
      {"empty", QString(), ImageBlockComponentWidget::PictureState::empty},
  };
  for (const Case &c : cases) {
    EditorWindow w(Document(pageNode({paragraphNode(), image(c.url, "center", 400)})), true, QSize(700, 560),
                   buildersWith(resources));
    // Works on a copy and sets it as a new style, leaving the object the window already uses
    // unchanged.
    auto style = std::make_shared<EditorStyle>(*w.state.editorStyle());
    style->textStyleConfiguration.text.setForeground(noteText);
    // Set before settle(), so the frames run there already draw with the new colour.
    w.state.setEditorStyle(style);
    settle(w);
    ImageBlockComponentWidget *view = imageView(w);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->pictureState(), c.state) << c.name;
    const QImage image = w.grab();
    const QRectF box(view->mapToGlobal(view->pictureRect().topLeft()), view->pictureRect().size());
    int inked = 0;
    // Searches a band 16 pixels high around the middle of the box, where the words stand, and
    // keeps 20 pixels away from both sides to miss the edges.
    for (int y = int(box.center().y()) - 8; y < int(box.center().y()) + 8; ++y)
      for (int x = int(box.left()) + 20; x < int(box.right()) - 20; ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // The margin of 60 is well below 144, so the softened edges of the letters count too.
        if (pixel.green() - pixel.red() > 60) ++inked;
      }
    EXPECT_GT(inked, 10) << c.name;
  }
}

TEST(ImageBlockView, EnterOnAWrongAddressInTheUploadPopupLeavesTheNoteAlone) {
  auto resources = std::make_shared<ImageBlockResources>();
  resources->localAccess = std::make_shared<LocalImageAccess>();
  resources->network = [] { return nullptr; };
  class NoPicker : public ImageFilePicker {
   public:
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return std::nullopt; }
  };
  resources->filePicker = std::make_shared<NoPicker>();
  EditorWindow w(Document(pageNode({paragraphNode(QStringLiteral("first")), image(QString(), "center")})), true,
                 QSize(700, 560), buildersWith(resources));
  // A caret in the paragraph makes a stray key visible: an Enter that reached the editor as well
  // would change the text of the note.
  w.caretAt({0}, 0);
  w.frames();
  // The whole document is kept as text, so that a change anywhere in it would be noticed, not only
  // in the image's url.
  const std::string before = w.state.document().toJsonText();
  ImageBlockComponentWidget *view = imageView(w);
  ASSERT_NE(view, nullptr);
  w.click(view->mapToGlobal(view->pictureRect().center()));
  QCoreApplication::processEvents();
  UploadImageMenu *menu = w.editor->overlay()->findChild<UploadImageMenu *>();
  ASSERT_NE(menu, nullptr);
  // The field and its error label must be on the current tab, or the label would not count as
  // visible within the menu below.
  menu->tabs()->setCurrentIndex(1);
  menu->addressField()->setText(QStringLiteral("word"));
  // Return and the keypad's Enter are separate keys in Qt. Both carry the text "\r", as from a
  // real keyboard, so a key passed on would bring text with it.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    QKeyEvent enter(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(menu->addressField(), &enter);
    QCoreApplication::processEvents();
  }
  w.frames();
  // isVisibleTo() asks only about the widgets between the label and the menu, so the answer does
  // not depend on the menu's own window being on screen.
  EXPECT_TRUE(menu->invalidLinkLabel()->isVisibleTo(menu));
  EXPECT_EQ(w.editor->overlay()->findChild<UploadImageMenu *>(), menu);  // still open for a correction
  EXPECT_EQ(w.state.document().toJsonText(), before);
}
