/*
 * Forwards QString messages to Qt's logging categories. Each accessor hands out one shared
 * channel, which calls its category function at every message, so changed logging rules apply at
 * once.
 */
#include "engine/infra/tessel_editor_log.h"

#include "engine/infra/log.h"

void TesselEditorLogChannel::debug(const QString &message) const {
  // The logger is built by hand with no file, line or function, so the output carries the category
  // but no source position; noquote keeps QString text unquoted and unescaped.
  if (_category().isDebugEnabled()) QMessageLogger(nullptr, 0, nullptr, _category().categoryName()).debug().noquote() << message;
}

void TesselEditorLogChannel::info(const QString &message) const {
  if (_category().isInfoEnabled()) QMessageLogger(nullptr, 0, nullptr, _category().categoryName()).info().noquote() << message;
}

// Built on the first call, then shared by reference.
const TesselEditorLogChannel &TesselEditorLog::editor() { static const TesselEditorLogChannel c(&lcEditor); return c; }
const TesselEditorLogChannel &TesselEditorLog::selection() { static const TesselEditorLogChannel c(&lcSelection); return c; }
const TesselEditorLogChannel &TesselEditorLog::keyboard() { static const TesselEditorLogChannel c(&lcKeyboard); return c; }
const TesselEditorLogChannel &TesselEditorLog::input() { static const TesselEditorLogChannel c(&lcInput); return c; }
const TesselEditorLogChannel &TesselEditorLog::scroll() { static const TesselEditorLogChannel c(&lcScroll); return c; }
const TesselEditorLogChannel &TesselEditorLog::ui() { static const TesselEditorLogChannel c(&lcUi); return c; }
