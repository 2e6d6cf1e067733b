#pragma once
// The one accessor every engine view and command reads its texts from, at the moment it
// builds or describes itself: `TesselEditorL10n::current().quote()`.
#include "engine/l10n/tessel_editor_localizations.h"

class TesselEditorL10n : public TesselEditorLocalizations {
public:
  // Created at its first use and never replaced; it follows the current message locale.
  static const TesselEditorL10n& current();
};
