/*
 * Holds the installed function in a function-local static, which callers set by assigning through
 * the returned reference; launchEditorUrl logs a std::exception and turns it into false.
 */
#include "engine/editor/link/editor_launch_url.h"

#include <exception>

#include "engine/infra/tessel_editor_log.h"

LaunchUrlFunction &editorLaunchUrl() {
  static LaunchUrlFunction function;
  return function;
}

bool launchEditorUrl(const QString &link) {
  const LaunchUrlFunction &function = editorLaunchUrl();
  if (!function) return false;
  try {
    return function(link);
  } catch (const std::exception &error) {
    TesselEditorLog::editor().info(QStringLiteral("opening a link failed: ") + QString::fromUtf8(error.what()));
    return false;
  }
}
