#pragma once
// The process-wide objects that the start-up creates once and the views below the restart scope
// use: handed down by reference, never reached through globals.
class AppContext;
class BackendClient;
class Clock;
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
  // The system commands of the application menu; null where nothing carries them out.
  MenuChannel *menuChannel = nullptr;
};
