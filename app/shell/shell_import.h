#pragma once
// The home window's "Import", owned together: the dialogs over the window, the file picker, the
// store it writes through and the commands, connected to the window's controller.
#include <memory>

#include "app/import/import_commands.h"

class FilePicker;
class ImportStore;
class QWidget;
class ShellController;
class WidgetImportDialogs;

class ShellImport {
 public:
  ShellImport(QWidget *window, ShellController &controller, AppSettings &settings, std::shared_ptr<ImportStore> store,
              FilePicker &picker);
  ~ShellImport();
  ImportCommands &commands() const { return *_commands; }

 private:
  std::shared_ptr<ImportStore> _store;
  std::unique_ptr<WidgetImportDialogs> _dialogs;
  std::unique_ptr<ImportCommands> _commands;
};
