/*
 * Defines the engine's logging categories; the QtInfoMsg threshold leaves info and above enabled
 * by default.
 */
#include "engine/infra/log.h"

Q_LOGGING_CATEGORY(lcEditor, "editor", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSelection, "selection", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKeyboard, "keyboard", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInput, "input", QtInfoMsg)
Q_LOGGING_CATEGORY(lcScroll, "scroll", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "ui", QtInfoMsg)
