#pragma once
// The block builders and shortcut lists of the trial editor window, taken from the engine's
// standard set as far as it exists.
struct TesselEditorSettings;

void trialEditorBuilders(TesselEditorSettings &settings);
