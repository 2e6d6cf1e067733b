#pragma once
// The sync engine's log category, shared by its source files.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSyncEngine)
