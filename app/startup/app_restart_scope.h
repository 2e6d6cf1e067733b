#pragma once
// Sits right above the root view and builds it again, from nothing, each time the process-wide
// restart tick changes; what lives above it survives.
#include <QPointer>
#include <QWidget>
#include <functional>

class AppContext;

class AppRestartScope : public QWidget {
  Q_OBJECT
 public:
  AppRestartScope(AppContext &context, std::function<QWidget *(QWidget *parent)> build, QWidget *parent = nullptr);

  QWidget *child() const { return _child; }
  int builds() const { return _builds; }

 private:
  void rebuild();

  std::function<QWidget *(QWidget *parent)> _build;
  QPointer<QWidget> _child;
  int _builds = 0;
};
