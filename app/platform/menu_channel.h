#pragma once
// The menu channel: the application menu's system commands ("hide", "quit", "minimize", …) carried
// out on this desktop with Qt's application and window commands. The application side sends a
// method name without arguments and ignores the answer; an unknown name, or a command this
// desktop does not have, is answered as not implemented and changes nothing.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

enum class MenuCallResult { done, notImplemented };

class MenuChannel {
 public:
  // `window` is held weakly: a window command after it has gone sends nothing and is done.
  // `quit` ends the application through its own exit.
  MenuChannel(QWidget *window, std::function<void()> quit);

  // Method names compare exactly (case matters).
  MenuCallResult call(const QString &method);

 private:
  QPointer<QWidget> _window;
  std::function<void()> _quit;
};
