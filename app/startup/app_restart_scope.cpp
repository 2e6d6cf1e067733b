#include "app/startup/app_restart_scope.h"

#include <QVBoxLayout>

#include "app/shell/app_context.h"

AppRestartScope::AppRestartScope(AppContext &context, std::function<QWidget *(QWidget *)> build, QWidget *parent)
    : QWidget(parent), _build(std::move(build)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(&context.appRestartTick, &RevisionNotifier::changed, this, &AppRestartScope::rebuild);
  rebuild();
}

void AppRestartScope::rebuild() {
  // Everything below goes: its views, their state and the sessions they hold.
  delete _child;
  _child = _build(this);
  ++_builds;
  if (_child) layout()->addWidget(_child);
}
