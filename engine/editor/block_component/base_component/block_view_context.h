#pragma once
// What the block views of one editor share: the editor state, the node -> view registry, the
// editor's clock and post-layout queue, the widget they are shown in and the hooks through which
// a block reaches the outside (opening links, the link menu, the pressed keys). The editor view
// makes one per editor and keeps it alive longer than every block view built with it.
#include <QPointer>
#include <QUrl>
#include <Qt>
#include <functional>

class BlockView;
class BlockViewRegistry;
class Node;
class QPainter;
class Clock;
class EditorState;
class QWidget;
class Selection;
class UrlLauncher;

struct BlockViewContext {
  EditorState *editorState = nullptr;
  BlockViewRegistry *registry = nullptr;
  // Timers of block views (link taps) come from here; the system clock when null.
  Clock *clock = nullptr;
  // The editor view widget (its viewport is the "global" coordinate space); may be null in tests.
  QPointer<QWidget> widget;
  // The ambient text direction of the editor.
  Qt::LayoutDirection layoutDirection = Qt::LeftToRight;
  // Text blocks without a "textDirection" of their own take it from their text, as "auto" ones do.
  bool textDirectionFromText = false;

  // Runs a callback once after the next frame. Without one, callbacks run from the event loop.
  std::function<void(std::function<void()>)> addPostLayoutCallback;
  // Opens a link of the note's text; answers whether it was opened. Without one, the process-wide
  // `editorLaunchUrl` (engine/editor/link) when installed, else safeLaunchUrl over `urlLauncher`;
  // nothing opens when neither exists.
  std::function<bool(const QString &link)> launchLink;
  UrlLauncher *urlLauncher = nullptr;
  // Shows the link menu for a selection; `hasLink`: the selection already holds a link.
  std::function<void(const Selection &selection, bool hasLink)> showLinkMenu;
  // The modifier keys held now; QGuiApplication::queryKeyboardModifiers() when not given.
  std::function<Qt::KeyboardModifiers()> keyboardModifiers;

  // Canvas hooks of whoever shows the editor, asked for blocks shown through an action-area wrapper
  // (builders with an action builder). `blockVisible` false: the block takes no height, is not
  // painted and is passed over by the hit test (folded content). `paintBlockDecoration` paints
  // over the block in the wrapper's coordinates (fold hints, drop indicators).
  std::function<bool(const Node &node)> blockVisible;
  std::function<void(QPainter &painter, BlockView &wrapper)> paintBlockDecoration;

  // Helpers that apply the defaults above.
  void runAfterNextFrame(std::function<void()> callback) const;
  bool launchUrl(const QString &link) const;
  Qt::KeyboardModifiers heldModifiers() const;
  Clock &clockOrSystem() const;
};
