#pragma once
// The desktop scroll service: reads the page list's offset and extents and drives it through the
// editor scroll controller and the editor state's edge auto-scroller.
#include <functional>

#include "engine/editor/editor_component/service/scroll/tessel_scroll_service.h"

class EditorScrollController;
class EditorState;
class ScrollablePositionedList;

class DesktopScrollService final : public TesselScrollService {
 public:
  // `list` gives the page list while it exists (its extents and viewport height).
  DesktopScrollService(EditorState &editorState, EditorScrollController &controller,
                       std::function<ScrollablePositionedList *()> list);

  double dy() const override;
  std::optional<double> onePageHeight() const override;
  double maxScrollExtent() const override;
  double minScrollExtent() const override;
  void scrollTo(double dy, int durationMs) override;
  void jumpTo(int index) override;
  void jumpToTop() override;
  void jumpToBottom() override;
  void startAutoScroll(const QPointF &offset, double edgeOffset, std::optional<int> durationMs,
                       std::optional<AxisDirection> direction) override;
  void stopAutoScroll() override;
  void revealRect(const QRectF &rect, double margin) override;
  void enable() override;
  void disable() override;

  EditorScrollController &editorScrollController() const { return _controller; }

 private:
  EditorState &_editorState;
  EditorScrollController &_controller;
  std::function<ScrollablePositionedList *()> _list;
};
