/*
 * Tests the logic behind the backup and restore dialogs without showing a window: the strength
 * rating of a passphrase, the controller that carries progress and cancellation, and the tick
 * state of the restore tree. Texts are looked up in English so that they can be compared
 * literally. The selection tests share one small manifest, which includes a nested folder and a
 * note whose folder does not exist.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/backup/backup_dialogs.h"
#include "app/backup/backup_progress_controller.h"
#include "app/backup/restore_selection.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"

namespace backup_dialogs_test {

// The rows separate the two sources of points: abcdefgh and abcDEF12 both have eight characters,
// so the second point comes from the mix, while sixteen lower-case letters reach 3 by length.
// Strengths 0 and 1 share the label Weak. The é row would rate as far longer if UTF-8 bytes were
// counted instead of characters.
TEST(BackupPassphraseStrength, PointsForLengthAndCharacterClasses) {
  const auto t = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  struct Case {
    const char *text;
    int strength;
    const char *label;
  };
  for (const Case &c : {Case{"", 0, "Weak"}, Case{"abc", 0, "Weak"}, Case{"abcdefgh", 1, "Weak"},
                        Case{"abcDEF12", 2, "Fair"}, Case{"abcdefghijklmnop", 3, "Good"},
                        Case{"abcDEF12!?xy", 4, "Strong"}, Case{"ééééééééé1", 2, "Fair"}}) {
    EXPECT_EQ(passphraseStrength(QString::fromUtf8(c.text)), c.strength) << c.text;
    EXPECT_EQ(strengthLabel(*t, passphraseStrength(QString::fromUtf8(c.text))), QString::fromUtf8(c.label)) << c.text;
  }
}

TEST(BackupProgress, CancelNotifiesOnceAndAClosedControllerTakesNoReports) {
  BackupProgressController progress;
  QSignalSpy changed(&progress, &BackupProgressController::changed);
  progress.report(BackupPhase::encrypting, 123456789);
  progress.cancel();
  progress.cancel();
  // One signal comes from the report and one from the first cancel(); the second cancel() changes
  // nothing and stays silent.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_TRUE(progress.cancelled());
  progress.report(BackupPhase::saving, 0);  // a cancelled controller still takes reports
  EXPECT_EQ(progress.phase(), BackupPhase::saving);
  progress.close();
  progress.report(BackupPhase::notes, 5);
  EXPECT_EQ(progress.phase(), BackupPhase::saving);
  // The last accepted report carried 0, so a 5 here would mean that the closed controller had
  // still taken the notes report.
  EXPECT_EQ(progress.count(), 0);

  const auto t = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  // Encrypting ignores its count, while restoring shows it. The title follows from the phase
  // alone, so one progress dialog can serve both directions.
  EXPECT_EQ(backupPhaseText(*t, BackupPhase::encrypting, 99999), QStringLiteral("Encrypting…"));
  EXPECT_EQ(backupPhaseText(*t, BackupPhase::restoring, 3), QStringLiteral("Restoring notes (3)"));
  EXPECT_EQ(backupProgressTitle(*t, BackupPhase::decrypting), QStringLiteral("Restore"));
  EXPECT_EQ(backupProgressTitle(*t, BackupPhase::preparing), QStringLiteral("Create backup"));
}

// Note d names a folder that is not in the list, which leaves it without a place in the tree.
BackupManifest manifest() {
  BackupManifest m;
  m.folders = {{QStringLiteral("w"), std::nullopt, QStringLiteral("Work"), false},
               {QStringLiteral("s"), QStringLiteral("w"), QStringLiteral("Sub"), false}};
  auto note = [](const char *id, const char *title, std::optional<QString> folder) {
    BackupNote n;
    n.id = QString::fromUtf8(id);
    n.title = QString::fromUtf8(title);
    n.folderId = folder;
    return n;
  };
  m.notes = {note("a", "In work", QStringLiteral("w")), note("b", "In sub", QStringLiteral("s")),
             note("c", "Loose", std::nullopt), note("d", "Orphan", QStringLiteral("gone"))};
  return m;
}

TEST(RestoreSelectionState, TheTreeListsNotesBeforeFoldersAndFoldersTickTheirWholeSubtree) {
  RestoreSelectionState state(manifest());
  // Everything starts ticked. A row holds the folder flag, id, title and depth; at each level the
  // notes come before the folders, so c precedes w, and b ends up at depth 2 under w and s. The
  // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(state.rows(), (QList<RestoreTreeRow>{{false, QStringLiteral("c"), QStringLiteral("Loose"), 0},
                                                 {true, QStringLiteral("w"), QStringLiteral("Work"), 0},
                                                 {false, QStringLiteral("a"), QStringLiteral("In work"), 1},
                                                 {true, QStringLiteral("s"), QStringLiteral("Sub"), 1},
                                                 {false, QStringLiteral("b"), QStringLiteral("In sub"), 2}}));
  EXPECT_TRUE(state.canConfirm());
  state.setFolder(QStringLiteral("w"), false);
  state.setNote(QStringLiteral("c"), false);
  // The orphan is never shown, yet stays chosen.
  EXPECT_EQ(state.selection().noteIds, QSet<QString>{QStringLiteral("d")});
  EXPECT_TRUE(state.selection().folderIds.isEmpty());
  state.setNote(QStringLiteral("b"), true);
  // Ticking a note does not tick the folder around it: b is chosen again while s stays out.
  EXPECT_FALSE(state.selection().folderIds.contains(QStringLiteral("s")));
  EXPECT_FALSE(RestoreSelectionState(BackupManifest()).canConfirm());
  EXPECT_TRUE(RestoreSelectionState(BackupManifest()).rows().isEmpty());
}

}  // namespace backup_dialogs_test
