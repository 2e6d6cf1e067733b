#pragma once
// The current message locale: one process-wide locale name ("en", "de", "pt_BR") that the
// engine's getters use and that date and number formatting use when a caller names no locale.
#include <QString>

// Reading it before anything set it sets it to "en_US".
QString currentMessageLocale();
void setCurrentMessageLocale(const QString& localeName);

void unsetCurrentMessageLocaleForTesting();
