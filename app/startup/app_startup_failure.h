#pragma once
// The bare application shown when start-up failed: a window with the default theme (following
// the platform's brightness), English texts and the error view only. Its Reload button starts
// the application again.
#include <QWidget>
#include <functional>

class AppErrorFallback;

class AppStartupFailure : public QWidget {
  Q_OBJECT
 public:
  explicit AppStartupFailure(std::function<void()> onReload, QWidget *parent = nullptr);
  AppErrorFallback *fallback() const { return _fallback; }

 private:
  AppErrorFallback *_fallback;
};
