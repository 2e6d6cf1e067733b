/*
 * Turns pointer positions into a picture width; start, update and end run in that order for each
 * drag.
 */
#include "engine/editor/block_component/image/resizable_image_drag.h"

#include <algorithm>

double ResizableImageDrag::shownWidth() const { return std::max(_imageWidth - _moveDistance, minimumWidth); }

void ResizableImageDrag::start(double globalX) { _startX = globalX; }

void ResizableImageDrag::update(Side side, double globalX) {
  double distance = globalX - _startX;
  // Dragging the left strip of a centred 200-wide picture from 100 to 90 gives -10, doubled to
  // -20, so 220 is shown.
  if (_alignment == ImageAlignment::center) distance *= 2;
  _moveDistance = side == Side::left ? distance : -distance;
}

double ResizableImageDrag::end() {
  _imageWidth = shownWidth();
  _startX = 0;
  _moveDistance = 0;
  return _imageWidth;
}
