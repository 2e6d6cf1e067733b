#pragma once
// A note title made safe as a file name on every platform the app exports to.
#include <QString>

QString safeFileName(const QString &text);
