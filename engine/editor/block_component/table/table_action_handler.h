#pragma once
// When a row or column handle shows: in an editable editor, while its owner (the hovered cell or
// column) wants it, while the pointer is over the handle itself, or while a host menu opened
// from it is open. The handle view keeps one of these and rebuilds when `shown` changes.
class TableActionHandlerState {
 public:
  bool shown(bool ownerWantsIt, bool editable) const { return editable && (ownerWantsIt || _overHandle || _menuOpen); }

  void setOverHandle(bool over) { _overHandle = over; }
  // The host's open and close callbacks; the engine's own handle never reports its menu.
  void menuOpened() { _menuOpen = true; }
  void menuClosed() { _menuOpen = false; }
  bool menuOpen() const { return _menuOpen; }

 private:
  bool _overHandle = false;
  bool _menuOpen = false;
};
