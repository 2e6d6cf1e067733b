#pragma once
// What the editor benchmarks share: a fixture note of ordinary blocks and an offscreen editor with
// the standard blocks and keyboard lists that paints into an image.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"

namespace bench {

// Headings, paragraphs, lists, to-dos, quotes and dividers in a fixed rotation.
inline Document fixtureNote(int blocks) {
  QList<NodePtr> children;
  children.reserve(blocks);
  for (int i = 0; i < blocks; ++i) {
    Delta text;
    text.insert(QStringLiteral("Regel ") + QString::number(i) +
                QStringLiteral(" van de testnotitie, met genoeg woorden om de breedte van het venster te vullen en "
                               "soms een tweede regel te beginnen."));
    switch (i % 8) {
      case 0: children << headingNode(1 + i % 3, text); break;
      case 1:
      case 2: {
        ParagraphNodeArgs args;
        args.delta = text;
        children << paragraphNode(args);
        break;
      }
      case 3: children << bulletedListNode(text); break;
      case 4: children << numberedListNode(std::nullopt, text); break;
      case 5: children << todoListNode(i % 3 == 0, text); break;
      case 6: children << quoteNode(text); break;
      default: children << dividerNode(); break;
    }
  }
  return Document(pageNode(children));
}

struct Editor {
  EditorState state;
  EditorScrollController controller{state};
  FocusNode focus;
  std::unique_ptr<TesselEditor> editor;
  QImage image{1000, 800, QImage::Format_ARGB32_Premultiplied};

  // `extraBuilders` join (or replace) the standard ones, as an application registers its own; the
  // standard keyboard lists unless others are given.
  explicit Editor(Document document, const BlockComponentBuilderMap &extraBuilders = {},
                  std::optional<CommandShortcutEvents> commands = std::nullopt,
                  std::optional<CharacterShortcutEvents> characters = std::nullopt)
      : state(std::move(document)) {
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.blockBuilders = standardBlockComponentBuilderMap();
    for (const auto &[type, builder] : extraBuilders.entries()) settings.blockBuilders.insert(type, builder);
    settings.characterShortcutEvents = characters ? *characters : standardCharacterShortcutEvents();
    settings.commandShortcutEvents = commands ? *commands : standardCommandShortcutEvents();
    auto style = std::make_shared<EditorStyle>();
    style->padding = QMarginsF(40, 0, 40, 0);
    style->maxWidth = 760;
    style->cursorColor = Qt::blue;
    style->selectionColor = QColor(0, 0, 255, 60);
    settings.editorStyle = style;
    editor = std::make_unique<TesselEditor>(std::move(settings));
    editor->resize(image.size());
  }

  // One frame: lay out what is needed, paint the viewport, run the after-frame work.
  void frame() {
    QPainter painter(&image);
    editor->viewport()->render(&painter);
    painter.end();
    QCoreApplication::processEvents();
  }
  void caretAt(const Position &position) {
    state.updateSelectionWithReason(Selection::collapsed(position), SelectionUpdateReason::uiEvent);
    frame();
  }
  // One key from event to finished repaint, in milliseconds.
  double press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {}) {
    QElapsedTimer timer;
    timer.start();
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(editor.get(), &event);
    frame();
    return double(timer.nsecsElapsed()) / 1e6;
  }
};

// "<prefix>p50_ms", "<prefix>p99_ms" and "<prefix>max_ms" of the times.
inline void reportPercentiles(benchmark::State &state, std::vector<double> times, const std::string &prefix = {}) {
  std::sort(times.begin(), times.end());
  if (times.empty()) return;
  state.counters[prefix + "p50_ms"] = times[times.size() / 2];
  state.counters[prefix + "p99_ms"] = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
  state.counters[prefix + "max_ms"] = times.back();
}

// Calls `onPaint` with every widget about to paint, from the moment it is installed on the
// application: a bench's way to see when an editor first shows on screen.
class PaintSeen : public QObject {
 public:
  std::function<void(QObject *)> onPaint;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint && onPaint) onPaint(watched);
    return false;
  }
};

}  // namespace bench
