#pragma once
// Logging categories of the editor engine; debug lines are off unless switched on with
// QT_LOGGING_RULES. The application declares its own categories next to its components.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEditor)     // "editor"
Q_DECLARE_LOGGING_CATEGORY(lcSelection)  // "selection"
Q_DECLARE_LOGGING_CATEGORY(lcKeyboard)   // "keyboard"
Q_DECLARE_LOGGING_CATEGORY(lcInput)      // "input"
Q_DECLARE_LOGGING_CATEGORY(lcScroll)     // "scroll"
Q_DECLARE_LOGGING_CATEGORY(lcUi)         // "ui"
