#pragma once
// The application's own folders: support (preferences, lock files, attachment cache, recovery
// files), documents (the local databases) and temporary files.
#include <QString>

struct AppDirectories {
  QString appSupport;
  QString documents;
  QString temporary;
};

// The platform's folders for this application, created when missing and readable only by the user.
AppDirectories standardAppDirectories();

// Earlier versions kept their files one folder too deep ("Marlowen/Marlowen" below the desktop's
// data and configuration folders). Moves them up once, before anything opens them; a file that
// already exists above is kept and the older copy left where it was.
void moveDoubledAppFolders(const QString &genericDataDir, const QString &genericConfigDir);
