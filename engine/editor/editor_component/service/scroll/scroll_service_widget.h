#pragma once
// The outer scroll service of an editor: forwards every call to the desktop service (scrolls
// always take 150 ms) and, after every selection change once the new layout has been drawn, keeps
// the moving end of the selection (the caret's whole line) in view with the editor's margin.
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>

#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/scroll/tessel_scroll_service.h"

class EditorState;

class ScrollServiceWidget final : public QObject, public TesselScrollService {
  Q_OBJECT
 public:
  static constexpr int scrollDurationMs = 150;

  // `afterNextFrame` runs a callback once after the next frame has been drawn.
  ScrollServiceWidget(EditorState &editorState, std::unique_ptr<TesselScrollService> forward,
                      std::function<void(std::function<void()>)> afterNextFrame);
  ~ScrollServiceWidget() override;

  TesselScrollService &forward() const { return *_forward; }

  double dy() const override { return _forward->dy(); }
  std::optional<double> onePageHeight() const override { return _forward->onePageHeight(); }
  double maxScrollExtent() const override { return _forward->maxScrollExtent(); }
  double minScrollExtent() const override { return _forward->minScrollExtent(); }
  void scrollTo(double dy, int) override { _forward->scrollTo(dy, scrollDurationMs); }
  void jumpTo(int index) override { _forward->jumpTo(index); }
  void jumpToTop() override { _forward->jumpToTop(); }
  void jumpToBottom() override { _forward->jumpToBottom(); }
  void startAutoScroll(const QPointF &offset, double edgeOffset, std::optional<int> durationMs,
                       std::optional<AxisDirection> direction) override {
    _forward->startAutoScroll(offset, edgeOffset, durationMs, direction);
  }
  void stopAutoScroll() override { _forward->stopAutoScroll(); }
  void revealRect(const QRectF &rect, double margin) override { _forward->revealRect(rect, margin); }
  void enable() override { _forward->enable(); }
  void disable() override { _forward->disable(); }

 private:
  void _onSelectionChanged();
  void _followAfterNextFrame(const Selection &selection, bool mayJump);
  void _followSelection(const Selection &selection, bool mayJump);

  EditorState &_editorState;
  std::unique_ptr<TesselScrollService> _forward;
  std::function<void(std::function<void()>)> _afterNextFrame;
  QMetaObject::Connection _connection;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
