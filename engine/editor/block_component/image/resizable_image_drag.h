#pragma once
// The width arithmetic of an image's two resize strips. A centred picture grows on both sides, so
// a drag moves its width twice as far; no drag makes it narrower than 30.
#include "engine/editor/block_component/image/image_block_data.h"

class ResizableImageDrag {
 public:
  static constexpr double minimumWidth = 30;
  enum class Side { left, right };

  ResizableImageDrag(double imageWidth, ImageAlignment alignment) : _imageWidth(imageWidth), _alignment(alignment) {}

  double imageWidth() const { return _imageWidth; }
  // The width shown now, the drag in progress included.
  double shownWidth() const;

  void start(double globalX);
  void update(Side side, double globalX);
  // The width the drag settles on; the view stores it once per drag.
  double end();

 private:
  double _imageWidth;
  ImageAlignment _alignment;
  double _startX = 0;
  double _moveDistance = 0;
};
