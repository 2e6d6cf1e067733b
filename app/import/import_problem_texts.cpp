/*
 * Turns reading failures into the wording of the problem list. Both functions write the technical
 * detail to the log first, then pick a localized text by the error's issue.
 */
#include "app/import/import_problem_texts.h"

#include <QLoggingCategory>

#include "app/data/humanize_error.h"
#include "app/l10n/app_localizations.h"

Q_LOGGING_CATEGORY(lcImportProblems, "import")

QString importFailureReason(const std::exception &error, const AppLocalizations &texts) {
  // Any other exception type goes straight to humanizeError and is not logged here.
  const auto *format = dynamic_cast<const ImportFormatError *>(&error);
  if (!format) return humanizeError(error);
  qCInfo(lcImportProblems).noquote() << QString::fromUtf8(error.what());
  switch (format->issue()) {
    case ImportFormatIssue::noContents:
      return texts.importFileEmpty();
    case ImportFormatIssue::notUtf8:
      return texts.importFileNotUtf8();
    case ImportFormatIssue::notEnex:
      return texts.importFileNotEnex(format->line());
    case ImportFormatIssue::unreadable:
      return texts.importFileUnreadable();
    case ImportFormatIssue::badAttachmentData:
      return texts.importNoteBadAttachment();
    // Leaves the switch for the general text below. With no default case, compilers can warn when
    // a new issue is not handled.
    case ImportFormatIssue::other:
      break;
  }
  return humanizeError(error);
}

ImportProblem droppedNoteProblem(const EnexDroppedNote &dropped, const AppLocalizations &texts) {
  qCInfo(lcImportProblems).noquote() << enexDroppedSubject(dropped) + QStringLiteral(": ") + dropped.reason;
  // Only bad attachment data has its own reason; every other issue reads as an unreadable note.
  const QString reason = dropped.issue == ImportFormatIssue::badAttachmentData ? texts.importNoteBadAttachment()
                                                                               : texts.importNoteUnreadable();
  return {reason, texts.importNoteSubject(dropped.title)};
}
