// The save dialog of a finished export: the file is copied where the user chose, and a cancelled
// dialog saves nothing; either way no dialog is left behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "app/platform/file_hand_off.h"
#include "tests/support/await_task.h"

namespace save_dialog_hand_off_test {

// A dialog with a parent is still a window of its own and so appears among the top-level widgets.
// Hidden ones are passed over.
QFileDialog *openFileDialog() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

TEST(SaveDialogHandOff, TheChosenFileIsWrittenAndACancelSavesNothing) {
  QTemporaryDir temp;
  const QString made = temp.filePath(QStringLiteral("made/Work.zip"));
  QDir().mkpath(temp.filePath(QStringLiteral("made")));
  QFile file(made);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("zip bytes");
  file.close();
  QWidget window;
  window.show();
  SaveDialogFileHandOff handOff(&window);

  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "saved" : "cancelled");
    const QString target = temp.filePath(accept ? QStringLiteral("Saved.zip") : QStringLiteral("Cancelled.zip"));
    // Queued before the hand-off starts, because await returns only when the dialog has been
    // answered. The lambda then runs from the event loop.
    QTimer::singleShot(0, [target, accept] {
      QFileDialog *dialog = openFileDialog();
      ASSERT_NE(dialog, nullptr);
      dialog->selectFile(target);
      // QFileDialog makes accept protected, so it is called through QDialog, where it is public.
      // Being virtual, it still runs the file dialog's own version.
      if (accept) static_cast<QDialog *>(dialog)->accept();
      else dialog->reject();
    });
    EXPECT_EQ(await(handOff.handOff(made, QStringLiteral("application/zip"))), accept);
    EXPECT_EQ(QFile::exists(target), accept);
    // Objects given to deleteLater go only when their DeferredDelete events are delivered. One
    // deletion can post another, hence several passes.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QFileDialog *>().isEmpty());
  }
  QFile saved(temp.filePath(QStringLiteral("Saved.zip")));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("zip bytes"));
}

}  // namespace save_dialog_hand_off_test
