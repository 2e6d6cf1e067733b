// The editor pane redoes its own texts when the app's language changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QToolButton>

#include "app/shell/editor_pane.h"
#include "tests/app/shell/shell_world.h"

namespace editor_pane_language_test {

// Builds an editor pane with no note open, points the world's text table at the Dutch one and
// hands the pane a LanguageChange event. The label and the button are looked up once, before the
// change, so the new texts must appear in those same widgets.
TEST(EditorPaneLanguage, TheEmptyPaneAndTheListToggleFollowALanguageChange) {
  shell_world::ShellWorld w;
  ShellController &shell = w.make();
  QWidget window;
  auto *pane = new EditorPane(
      shell, [](NoteSession &, const ShellEditorOptions &, QWidget *parent) { return new QWidget(parent); }, &window);
  window.resize(900, 600);
  pane->resize(900, 600);
  window.show();
  auto *empty = pane->findChild<QLabel *>(QStringLiteral("noNoteSelected"));
  auto *toggle = pane->findChild<QToolButton *>(QStringLiteral("noteListToggle"));
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(empty->text(), QStringLiteral("Select or create a note"));

  const std::unique_ptr<AppLocalizations> dutch = lookupAppLocalizations(LocaleId(QStringLiteral("nl")));
  w.texts = dutch.get();
  QEvent change(QEvent::LanguageChange);
  // sendEvent delivers the event before it returns, so the texts can be checked without running
  // the event loop.
  QApplication::sendEvent(pane, &change);
  EXPECT_EQ(empty->text(), dutch->noNoteSelected());
  // Guards the check above, which would also pass if the Dutch table still held the English text.
  EXPECT_NE(empty->text(), QStringLiteral("Select or create a note"));
  EXPECT_EQ(toggle->toolTip(), dutch->toggleNoteList());
  w.texts = w.english.get();  // the pane goes before the table
  delete pane;
}

}  // namespace editor_pane_language_test
