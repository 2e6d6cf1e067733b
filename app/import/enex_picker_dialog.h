#pragma once
// The ENEX picker as a window-modal dialog: notebooks and single notes with their ticks, sort
// buttons, editable folder names, sizes, the tags switch and a read-only preview of the chosen
// note. Everything it decides lives in EnexPickerModel.
#include <QList>
#include <functional>
#include <qcoro/qcorotask.h>

#include "app/import/enex_picker_model.h"

class AppLocalizations;
class QWidget;

// Completes when the dialog closes; a run of `onImport` that is still going on then goes on
// without it. `onShown` gets the dialog once it is open.
QCoro::Task<> showEnexPickerDialog(QWidget *window, const AppLocalizations &texts, QList<EnexFile> files,
                                   std::function<QCoro::Task<bool>(EnexSelection selection)> onImport,
                                   std::function<void(QWidget *dialog)> onShown = {});
