#include "app/startup/app_startup_failure.h"

#include <QVBoxLayout>

#include "app/widgets/app_error_fallback.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"

AppStartupFailure::AppStartupFailure(std::function<void()> onReload, QWidget *parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Marlowen"));
  applyAppTheme(this, buildAppTheme(platformBrightness()));
  // It brings no message table of its own: the fallback speaks the platform's language (English
  // where the app has no table for it).
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _fallback = new AppErrorFallback(std::move(onReload), this);
  layout->addWidget(_fallback);
  resize(640, 480);
}
