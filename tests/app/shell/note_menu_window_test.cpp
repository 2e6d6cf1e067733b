// The entries of a note's "⋮" menu in the list, each clicked as a person clicks it in the home
// window, with what it asks answered on screen and its effect read back from the store or the page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "app/data/local_notes_repository.h"
#include "app/note_actions/note_actions.h"
#include "app/note_session/tabs_controller.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_note_actions.h"
#include "app/shell/shell_repo.h"
#include "app/l10n/app_localizations.h"
#include "engine/core/document/node.h"
#include "tests/app/shell/shell_on_screen.h"

namespace note_menu_window_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::buttonWithText;
using shell_on_screen::shownDialog;

// The todo lines of the page, as text and whether each is ticked.
QList<QPair<QString, bool>> todosOf(EditorPage *page) {
  QList<QPair<QString, bool>> todos;
  if (!page || !page->editorState()) return todos;
  const NodePtr root = page->editorState()->document().root();
  for (int i = 0; i < root->childCount(); ++i) {
    const NodePtr block = root->childAtIndexOrNull(i);
    if (block->type() != QLatin1String("todo_list")) continue;
    const std::optional<Delta> delta = block->delta();
    // A block without text gives an empty string, and one without a "checked" attribute counts as
    // not ticked.
    todos.append({delta ? delta->toPlainText() : QString(), block->attributes().value("checked", false)});
  }
  return todos;
}

struct Home {
  AppWorld world;
  QString user;
  std::unique_ptr<ShellOnScreen> s;
  NoteMeta note;

  Home() : user(world.signIn()) {
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    ShellController &ctl = s->controller();
    note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Groceries")));
    const Json content = Json::parse(R"({"document":{"type":"page","children":[
        {"type":"paragraph","data":{"delta":[{"insert":"milk"}]}},
        {"type":"todo_list","data":{"checked":true,"delta":[{"insert":"bread"}]}},
        {"type":"todo_list","data":{"checked":false,"delta":[{"insert":"eggs"}]}}]}})");
    await(ctl.repo().notes()->updateNote(note.id, content, std::nullopt, QStringLiteral("milk bread eggs")));
    await(ctl.selectFolder(std::nullopt, true));
    await(ctl.selectNote(note, false));
    s->frame();
  }
  ShellController &ctl() { return s->controller(); }
  const AppLocalizations &texts() { return ctl().texts(); }
  // Gives the tests the store's own type, for its lists of notes and templates. It needs the
  // window's repository to be a LocalNotesRepository, since the result of the cast is used without
  // a test.
  LocalNotesRepository &store() { return *dynamic_cast<LocalNotesRepository *>(ctl().repo().notes().get()); }
  std::optional<NoteMeta> stored() {
    const QList<NoteMeta> found = await(ctl().repo().notes()->fetchNotesByIds(QStringList(note.id)));
    return found.isEmpty() ? std::nullopt : std::optional<NoteMeta>(found.first());
  }
  // The note's tile, its "⋮" at the right edge clicked, then the menu's entry `value` clicked.
  bool clickMenuEntry(const QString &value) {
    // The popup is looked up after this call, because the call is what brings up the note's menu.
    QAction *entry = s->noteMenuEntry(note.id, value);
    auto *menu = s->shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
    if (!entry || !menu) return false;
    // A click at the middle of the entry's rectangle passes through the menu's own mouse handling,
    // which triggering the action directly would skip.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    return true;
  }
  // The dialog that answers `is` once it shows, then `answer` applied to it.
  bool answer(const std::function<bool(QDialog &)> &is, const std::function<void(QDialog &)> &reply) {
    // The condition is polled until a shown dialog meets it, and the reply is then applied once.
    // If none shows in time the result is false and the reply is not run.
    QDialog *dialog = nullptr;
    if (!settleUntil([&] { return (dialog = shownDialog(is)) != nullptr; })) return false;
    reply(*dialog);
    return true;
  }
  // The confirmation whose button reads `label`, confirmed with that button.
  bool confirmWith(const QString &label) {
    // Both lambdas look for the same label, so the button that the second one clicks is known to
    // exist by the time it runs.
    return answer([&](QDialog &d) { return buttonWithText(d, label) != nullptr; },
                  [&](QDialog &d) { QTest::mouseClick(buttonWithText(d, label), Qt::LeftButton); });
  }
};

// One case of the note menu: the value picks the entry, and also names the test and its
// screenshot.
struct Entry {
  const char *value;
  // What the entry asks, answered as a person answers it; none when it asks nothing.
  std::function<bool(Home &)> reply;
  // Holds once the entry did its work.
  std::function<bool(Home &)> done;
};

void PrintTo(const Entry &e, std::ostream *os) { *os << e.value; }

class NoteMenuEntries : public ::testing::TestWithParam<Entry> {};

// A case passes through three steps: the click on the entry, the reply to what it asks, and the
// wait for its effect. The first two are asserted fatally, since waiting for an effect makes no
// sense if they failed.
TEST_P(NoteMenuEntries, ClickedInTheListDoesItsWork) {
  const Entry &e = GetParam();
  Home h;
  ASSERT_TRUE(h.clickMenuEntry(QString::fromLatin1(e.value))) << "the entry shows in the note's menu";
  if (e.reply) { ASSERT_TRUE(e.reply(h)); }
  EXPECT_TRUE(settleUntil([&] { return e.done(h); }));
  h.s->shoot(QStringLiteral("note_menu_") + QString::fromLatin1(e.value));
}

// The values double as test names, so they must be unique and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    HomeWindow, NoteMenuEntries,
    ::testing::Values(
        Entry{"rename",
              [](Home &h) {
                return h.answer([](QDialog &d) { return d.findChild<QLineEdit *>() != nullptr; },
                                [](QDialog &d) {
                                  auto *field = d.findChild<QLineEdit *>();
                                  // The whole text is selected so that the typed name replaces
                                  // what the field holds instead of being added to it.
                                  field->selectAll();
                                  QTest::keyClicks(field, QStringLiteral("Weekend shopping"));
                                  QTest::keyClick(field, Qt::Key_Return);
                                });
              },
              [](Home &h) {
                auto *list = h.s->shell->findChild<NoteListView *>();
                // The row may be missing while the list is being read again, so the pointer is
                // tested below before its title is read. The new title has to be in the store and
                // in the list.
                const NoteMeta *row = list->model()->noteAt(list->model()->rowOfNote(h.note.id));
                const std::optional<NoteMeta> stored = h.stored();
                return stored && stored->title == QLatin1String("Weekend shopping") && row &&
                       row->title == QLatin1String("Weekend shopping");
              }},
        Entry{"duplicate", {},
              [](Home &h) {
                const QList<NoteMeta> notes = await(h.store().fetchNotes(std::nullopt));
                // The original has the same beginning and is ruled out by its id. The copy is
                // matched by how its title starts, so an ending added to it would not matter.
                for (const NoteMeta &n : notes)
                  if (n.id != h.note.id && n.title.startsWith(QLatin1String("Groceries"))) return true;
                return false;
              }},
        Entry{"template", {},
              [](Home &h) {
                for (const NoteMeta &t : await(h.store().fetchTemplates()))
                  if (t.title == QLatin1String("Groceries")) return true;
                return false;
              }},
        Entry{"pin", {},
              [](Home &h) {
                // The shortcut's note id is optional, so a shortcut without a note does not match.
                for (const Shortcut &shortcut : await(h.ctl().repo().notes()->fetchShortcuts()))
                  if (shortcut.noteId == std::optional<QString>(h.note.id)) return true;
                return false;
              }},
        Entry{"noteinfo", {},
              [](Home &h) {
                QDialog *info = shownDialog([](QDialog &d) { return d.objectName() == QLatin1String("noteInfo"); });
                if (!info) return false;
                // The stored text is milk, bread and eggs, hence 3. The word in front comes from
                // the window's own texts, so the check follows its language.
                const QString counts = h.texts().words() + QStringLiteral(": 3");
                for (QLabel *label : info->findChildren<QLabel *>())
                  if (label->text().startsWith(counts)) return true;
                return false;
              }},
        Entry{"clearChecked", [](Home &h) { return h.confirmWith(h.texts().clearCheckedItems()); },
              [](Home &h) {
                return todosOf(h.s->activePage()) ==
                       QList<QPair<QString, bool>>{{QStringLiteral("eggs"), false}};
              }},
        Entry{"resetChecked", [](Home &h) { return h.confirmWith(h.texts().resetCheckedItems()); },
              [](Home &h) {
                return todosOf(h.s->activePage()) ==
                       QList<QPair<QString, bool>>{{QStringLiteral("bread"), false}, {QStringLiteral("eggs"), false}};
              }},
        Entry{"lock",
              [](Home &h) {
                // The same digits go in twice, to choose the PIN and to repeat it. The reply
                // reports true without checking anything; whether the PIN was taken shows in the
                // stored locked flag.
                shell_on_screen::typeIntoPinPad(h.world.clock, QStringLiteral("2580"));  // the new PIN
                shell_on_screen::typeIntoPinPad(h.world.clock, QStringLiteral("2580"));  // once more
                return true;
              },
              [](Home &h) {
                const std::optional<NoteMeta> stored = h.stored();
                return stored && stored->locked;
              }},
        Entry{"delete", {},
              [](Home &h) {
                auto *list = h.s->shell->findChild<NoteListView *>();
                const std::optional<NoteMeta> stored = h.stored();
                // Three effects must hold together: the note is gone or marked as deleted in the
                // store, its row has left the list, and no tab holds it. The deletion time is read
                // only if the store still returned the note.
                return (!stored || stored->deletedAt) && list->model()->rowOfNote(h.note.id) < 0 &&
                       h.ctl().tabs().indexOfNote(h.note.id) < 0;
              }}),
    [](const ::testing::TestParamInfo<Entry> &info) { return std::string(info.param.value); });

}  // namespace note_menu_window_test
