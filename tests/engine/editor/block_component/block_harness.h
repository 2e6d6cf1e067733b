/*
 * Builds a page's view tree straight from a document and paints it into an image, with no editor
 * widget around it. The constructor joins one state, renderer and view context, builds the root's
 * view and lays it out. A test then looks up views by path, renders the page, and calls
 * runAfterFrame() itself to run the work the views have queued, since nothing here pumps frames.
 * Clock, launcher and modifiers are plain fields, so a test can set what the views see and read
 * back which links were opened.
 */
#pragma once
// One editor's block views without a window: an editor state over a document, a renderer with
// the standard builders, a view context on a fake clock, and the page laid out as one column at
// the global origin.
#include <QPainter>
#include <memory>

#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/page_block_component/page_block_component.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/util/url_launcher.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/fake_clock.h"

class FakeUrlLauncher : public UrlLauncher {
 public:
  bool canLaunch(const QUrl &) const override { return handlerExists; }
  bool launch(const QUrl &url) override {
    // The address is recorded before the result is given, so a launch that reports failure is
    // listed too.
    opened.append(url.toString());
    return launchSucceeds;
  }
  bool handlerExists = true;
  bool launchSucceeds = true;
  QStringList opened;
};

inline std::shared_ptr<EditorStyle> testEditorStyle() {
  auto style = std::make_shared<EditorStyle>();
  style->padding = QMarginsF(40, 24, 40, 24);
  style->maxWidth = 640;
  style->cursorColor = QColor(0x00, 0xBC, 0xF0);
  style->selectionColor = QColor(0x00, 0xBC, 0xF0, 0x40);
  QTextCharFormat base;
  base.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans")});
  // A size in pixels, not points, keeps text measurements independent of the screen's DPI.
  base.setProperty(QTextFormat::FontPixelSize, 16);
  base.setForeground(QColor(0x2D, 0x2D, 0x2D));
  style->textStyleConfiguration.text = base;
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  style->textStyleConfiguration.bold = bold;
  QTextCharFormat italic;
  italic.setFontItalic(true);
  style->textStyleConfiguration.italic = italic;
  QTextCharFormat href;
  href.setForeground(QColor(0x00, 0x7A, 0xCC));
  href.setFontUnderline(true);
  style->textStyleConfiguration.href = href;
  QTextCharFormat code;
  code.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans Mono")});
  code.setForeground(QColor(0xC7, 0x25, 0x4E));
  code.setBackground(QColor(0xF0, 0xF0, 0xF0));
  style->textStyleConfiguration.code = code;
  return style;
}

struct BlockHarness {
  explicit BlockHarness(Document document, BlockComponentBuilderMap builders = standardBlockComponentBuilderMap(),
                        qreal width = 720)
      : state(std::make_unique<EditorState>(std::move(document), &clock)), renderer(builders) {
    state->setEditorStyle(testEditorStyle());
    context.editorState = state.get();
    context.clock = &clock;
    context.urlLauncher = &launcher;
    // The callback reads the field at call time, so a test can change modifiers between two
    // events. It holds this, and the context holds pointers to other fields, so the harness must
    // stay at one address.
    context.keyboardModifiers = [this] { return modifiers; };
    context.addPostLayoutCallback = [this](std::function<void()> callback) { afterFrame.push_back(std::move(callback)); };
    renderer.setViewContext(&context);
    state->setRenderer(&renderer);
    page = renderer.build(state->document().root());
    // With the host's origin fixed at (0, 0), global coordinates equal page coordinates.
    page->setHost([](bool) {}, [] { return std::optional<QPointF>(QPointF(0, 0)); });
    // The parameter hides the field, and layout() reads the field; without this assignment every
    // page would be laid out at 720.
    this->width = width;
    layout();
  }
  // The views go first, while the renderer and context they were built with still exist. The state
  // then lets go of the renderer, which is declared after it and so is destroyed before it.
  ~BlockHarness() {
    page.reset();
    state->setRenderer(nullptr);
  }

  void layout() { page->ensureLayout(width); }
  void runAfterFrame() {
    // Taking the list out first lets a callback queue another one without growing the vector being
    // walked; the new one waits for the next call.
    auto callbacks = std::move(afterFrame);
    afterFrame.clear();
    for (auto &c : callbacks) c();
  }
  QImage render() {
    layout();
    // Rounding up keeps a fractional last row: a height of 100.2 gives 101 rows.
    QImage image(int(width), int(std::ceil(page->height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    page->paint(painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    return image;
  }
  BlockView *viewAt(const Path &path) {
    NodePtr node = state->getNodeAtPath(path);
    return node ? renderer.viewRegistry().viewOf(*node) : nullptr;
  }

  // The clock must be declared before the state, whose constructor receives its address.
  FakeClock clock;
  FakeUrlLauncher launcher;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  std::vector<std::function<void()>> afterFrame;
  std::unique_ptr<EditorState> state;
  BlockComponentRenderer renderer;
  BlockViewContext context;
  BlockViewPtr page;
  qreal width = 720;
};
