/*
 * Builds a window's import commands from its dialogs, file picker, store and settings, and gives
 * the controller a callback that opens the import chooser.
 */
#include "app/shell/shell_import.h"

#include "app/import/import_store.h"
#include "app/import/widget_import_dialogs.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_controller_host.h"

ShellImport::ShellImport(QWidget *window, ShellController &controller, AppSettings &settings,
                         std::shared_ptr<ImportStore> store, FilePicker &picker)
    : _store(std::move(store)) {
  QPointer<ShellController> ctl(&controller);
  _dialogs = std::make_unique<WidgetImportDialogs>(window, [ctl]() -> const AppLocalizations & { return ctl->texts(); });
  ImportCommandsDeps deps;
  deps.host = &shellCommandHost(controller);
  deps.dialogs = _dialogs.get();
  deps.picker = &picker;
  deps.window = window;
  deps.store = _store;
  deps.settings = &settings;
  _commands = std::make_unique<ImportCommands>(deps);
  // The callback captures this plain pointer, not the owner, so the commands must exist for as
  // long as the controller may call it.
  ImportCommands *commands = _commands.get();
  controller.setImport([commands] { return commands->showImportChooser(); });
}

ShellImport::~ShellImport() = default;
