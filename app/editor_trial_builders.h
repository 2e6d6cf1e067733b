#pragma once
// The block builders, shortcut lists, context menu and floating toolbar of the trial editor window,
// taken from the engine's standard set as far as it exists.
#include <functional>

class AppLocalizations;
class EditorScrollController;
class EditorState;
class QWidget;
class TesselEditor;
struct TesselEditorSettings;

// The engine's standard set plus the application's blocks (`appBlockBuilders`), the code block's
// Tab and Enter and the spanning table's keys before the standard ones, the table's context-menu
// group, and the application's slash entries.
void trialEditorBuilders(TesselEditorSettings &settings, std::function<const AppLocalizations &()> l10n);
// The editor wrapped in the floating toolbar with the engine's standard items.
QWidget *trialEditorWithToolbar(TesselEditor *editor, EditorState &state, EditorScrollController &controller);
