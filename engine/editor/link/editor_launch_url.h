#pragma once
// The process-wide, replaceable way the editor opens a link found in note text. The editor view
// installs the one link-opening rule of the engine (web, mail and note links directly, any other
// scheme only after asking); until then nothing is opened and every call answers false.
#include <QString>
#include <functional>

// True when the link was opened.
using LaunchUrlFunction = std::function<bool(const QString &link)>;

LaunchUrlFunction &editorLaunchUrl();
// Runs the installed function; false when none is installed or it threw.
bool launchEditorUrl(const QString &link);
