#pragma once
// A popup on an editor overlay: an invisible barrier over the whole overlay (a press on it closes
// the popup) and the popup's content above it. Closing is safe from inside the popup's own event
// handlers: the layers go from the event loop, once.
#include <functional>

class Overlay;
class QWidget;

using OverlayPopupClose = std::function<void()>;

// `build` makes the content as a child of the given layer (and places it); `onClosed` runs once
// the popup is gone, whichever way it closed. Returns the function that closes it.
OverlayPopupClose showOverlayPopup(Overlay &overlay, std::function<QWidget *(QWidget *layer, OverlayPopupClose close)> build,
                                   std::function<void()> onClosed = {});
