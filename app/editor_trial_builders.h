#pragma once
// The block builders, shortcut lists, context menu and floating toolbar of the trial editor window,
// taken from the engine's standard set as far as it exists.
class EditorScrollController;
class EditorState;
class QWidget;
class TesselEditor;
struct TesselEditorSettings;

void trialEditorBuilders(TesselEditorSettings &settings);
// The editor wrapped in the floating toolbar with the engine's standard items.
QWidget *trialEditorWithToolbar(TesselEditor *editor, EditorState &state, EditorScrollController &controller);
