#pragma once
// Connects the editing dialogs' style access (format popup, mark-style dialog) to the user's
// settings while the home window lives; when it closes, the newest window still open takes over, and
// after the last one the access from before comes back.
#include <memory>

#include "app/editing/format_dialogs.h"

class AppSettings;

class StyleSettingsLink {
 public:
  explicit StyleSettingsLink(AppSettings &settings);
  ~StyleSettingsLink();
  StyleSettingsLink(const StyleSettingsLink &) = delete;
  StyleSettingsLink &operator=(const StyleSettingsLink &) = delete;

 private:
  StyleSettingsAccess _access;
};
