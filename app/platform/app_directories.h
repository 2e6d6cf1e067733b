#pragma once
// The application's own folders: support (preferences, lock files, attachment cache, recovery
// files), documents (the local databases) and temporary files.
#include <QString>

struct AppDirectories {
  QString appSupport;
  QString documents;
  QString temporary;
};

// The platform's folders for this application, created when missing.
AppDirectories standardAppDirectories();
