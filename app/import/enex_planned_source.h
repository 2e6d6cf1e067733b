#pragma once
// The notes an ENEX import stores, read from their files as the import asks for them: each file
// is opened once and read through, and only the chosen notes are converted, so an import of a
// file of any size holds one note at a time.
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "app/import/enex_import_service.h"
#include "app/import/enex_reader.h"

class AppLocalizations;

struct EnexPlannedFile {
  QString name;  // names the file in the problem list
  EnexFileSource source;
  QList<int> ordinals;  // the chosen notes' places among the file's note elements, ascending
  std::optional<QString> folderId;
};

// Hands out the chosen notes file by file, in the files' order. A file that cannot be opened or
// read on, and a note that cannot be converted, become problems in `problems`, told in `texts`;
// the rest goes on.
PlannedSource enexPlannedSource(QList<EnexPlannedFile> files, std::shared_ptr<QList<ImportProblem>> problems,
                                std::shared_ptr<const AppLocalizations> texts);
