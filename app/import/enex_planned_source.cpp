/*
 * Feeds an import one note per call. The returned callable keeps its place in a shared Reading,
 * opens a file only when its turn comes, passes over unwanted note elements and converts the
 * chosen ones. Failures go to the shared problem list and reading continues; an empty answer means
 * all files are done.
 */
#include "app/import/enex_planned_source.h"

#include <QIODevice>

#include "app/import/import_problem_texts.h"

namespace detail_enex_planned_source {

struct Reading {
  QList<EnexPlannedFile> files;
  std::shared_ptr<QList<ImportProblem>> problems;
  std::shared_ptr<const AppLocalizations> texts;
  int file = 0;
  int chosen = 0;   // index into the file's ordinals
  int elements = 0;  // note elements read from the open file so far
  std::unique_ptr<QIODevice> device;
  std::unique_ptr<EnexNoteStream> stream;

  void nextFile() {
    // The stream reads from the device, so it has to go first.
    stream.reset();
    device.reset();
    ++file;
    chosen = 0;
    elements = 0;
  }

  std::optional<PlannedNote> next() {
    while (file < files.size()) {
      const EnexPlannedFile &planned = files[file];
      try {
        if (!stream) {
          device = planned.source.open ? planned.source.open() : nullptr;
          if (!device) throw ImportFormatError(ImportFormatIssue::unreadable, "het bestand is niet meer te lezen");
          stream = std::make_unique<EnexNoteStream>(*device, planned.source.options);
        }
        while (chosen < planned.ordinals.size()) {
          // The ordinals must ascend without repeats, as elements only counts up. For 1 and 4,
          // element 0 is skipped, 1 converted, 2 and 3 skipped, 4 converted; the rest of the file
          // is not read.
          const bool wanted = elements == planned.ordinals[chosen];
          std::optional<EnexNoteStream::Item> item = stream->next(wanted);
          if (!item) break;
          ++elements;
          if (!wanted) continue;
          ++chosen;
          if (item->note) return PlannedNote{planned.folderId, std::move(*item->note)};
          if (item->dropped)
            problems->append(droppedNoteProblem(*item->dropped, *texts));
        }
      } catch (const std::exception &error) {
        // An error ends this file only; notes already handed out stay with the import.
        problems->append({importFailureReason(error, *texts), planned.name});
      }
      nextFile();
    }
    return std::nullopt;
  }
};

}  // namespace detail_enex_planned_source

PlannedSource enexPlannedSource(QList<EnexPlannedFile> files, std::shared_ptr<QList<ImportProblem>> problems,
                                std::shared_ptr<const AppLocalizations> texts) {
  // Reading holds unique pointers and cannot be copied, so copies of the callable share one
  // position.
  auto reading = std::make_shared<detail_enex_planned_source::Reading>();
  reading->files = std::move(files);
  reading->problems = std::move(problems);
  reading->texts = std::move(texts);
  return [reading] { return reading->next(); };
}
