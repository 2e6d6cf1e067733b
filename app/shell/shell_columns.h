#pragma once
// The seam between the window frame and its two left columns: the frame asks this factory for the
// sidebar and the note list, each built over the one ShellController. The views read the
// controller's state, follow its change signals and call its actions; they keep no rules of their
// own. `placeholderShellColumns` gives simple stand-ins (a folder list and a note list) until
// the real columns are wired in.
#include <functional>

class QWidget;
class ShellController;

struct ShellColumns {
  std::function<QWidget *(ShellController &controller, QWidget *parent)> makeSidebar;
  std::function<QWidget *(ShellController &controller, QWidget *parent)> makeNoteList;
  // The search bar at the top of the middle column; none: the frame builds its own.
  std::function<QWidget *(ShellController &controller, QWidget *parent)> makeSearchBar;
};

ShellColumns placeholderShellColumns();
