#pragma once
// The process-wide objects that the start-up creates once and the views below the restart scope
// use: handed down by reference, never reached through globals.
class AppContext;
class BackendClient;
class Clock;
class FileDialogFolder;
class FilePicker;
class KeyValueStore;
class MenuChannel;
class NoteTearDown;
class PrefsWriter;
class RepositoryFactory;
class WindowTitleSetter;

struct AppServices {
  AppContext &context;
  KeyValueStore &store;
  PrefsWriter &writer;
  Clock &clock;
  BackendClient &backend;
  RepositoryFactory &repositories;
  NoteTearDown &tearDown;
  WindowTitleSetter &titleSetter;
  FilePicker &filePicker;
  // Where the file dialogs open: where the person last saved, else the home folder.
  FileDialogFolder &dialogFolder;
  // The system commands of the application menu; null where nothing carries them out.
  MenuChannel *menuChannel = nullptr;
};
