# Shared helpers of the build.

# Sources of a library folder: every .cpp below it, found again whenever a file is added.
function(marlowen_glob_sources out_var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# The heavy headers that almost every translation unit includes.
set(MARLOWEN_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash>
  <QtCore/QPointer> <QtCore/QTimer> <QtCore/QDebug> <QtCore/QLoggingCategory>
  <QtGui/QPainter> <QtGui/QTextLayout> <QtWidgets/QWidget>
  <nlohmann/json.hpp> <qcoro/qcorotask.h>
  <memory> <optional> <functional> <vector> <string> <map> <variant>)
