// The entries of the menu a right click in the note's text opens, each chosen as a person chooses
// it in the app's own home window (the right click on the text, the click on the entry read by its
// label in the window's language), with its effect read back from the note and the clipboard.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTest>
#include <functional>

#include "app/data/local_notes_repository.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/note_session/tabs_controller.h"
#include "app/shell/shell_repo.h"
#include "app/table/marl_table_model.h"
#include "app/widgets/section_splitter.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/support/fake_clipboard.h"

namespace editor_menu_entries_window_test {

using shell_on_screen::ShellOnScreen;

// A paragraph "hello world" with "world" selected.
Json sentenceNote() {
  return Json::parse(R"({"document":{"type":"page","children":[
    {"type":"paragraph","data":{"delta":[{"insert":"hello world"}]}}]}})");
}

// A table of two rows "a b" / "c d", or with "a" spanning the first row.
Json tableNote(bool merged = false) {
  const std::string a = merged ? R"("colSpan":2)" : R"("colSpan":1)";
  const std::string b = merged ? R"(,"covered":true)" : "";
  return Json::parse(R"({"document":{"type":"page","children":[
    {"type":"marl_table","data":{"rowsLen":2,"colsLen":2,"colWidths":[160,160]},"children":[
      {"type":"marl_table_cell","data":{"row":0,"col":0,)" + a + R"(},"children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}]},
      {"type":"marl_table_cell","data":{"row":0,"col":1)" + b + R"(},"children":[{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}]},
      {"type":"marl_table_cell","data":{"row":1,"col":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}]},
      {"type":"marl_table_cell","data":{"row":1,"col":1},"children":[{"type":"paragraph","data":{"delta":[{"insert":"d"}]}}]}]},
    {"type":"paragraph","data":{"delta":[]}}]}})");
}

struct Home {
  AppWorld world;
  QString user;
  ClipboardScope clipboard;
  std::unique_ptr<ShellOnScreen> s;

  Home(const QString &language, const Json &content) : user(world.signIn()) {
    world.start();
    world.app->settings()->setLocale(LocaleId(language));
    s = std::make_unique<ShellOnScreen>(world);
    ShellController &ctl = s->controller();
    const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Menu")));
    await(ctl.repo().notes()->updateNote(note.id, content));
    await(ctl.selectNote(note, false));
    // The note's own content shows, not the empty page it was made with.
    const QString firstType = QString::fromStdString(content["document"]["children"][0]["type"].get<std::string>());
    EXPECT_TRUE(settleUntil([&] {
      return page() && page()->editor() && first() && (firstType == QLatin1String("paragraph") ? !firstLine().isEmpty() : tableNode() != nullptr);
    }));
    s->frame();
  }
  EditorPage *page() const { return s->activePage(); }
  EditorState &state() const { return *page()->editorState(); }
  NodePtr first() const { return state().document().root()->childAtIndexOrNull(0); }
  QString firstLine() const {
    const NodePtr node = first();
    const std::optional<Delta> delta = node ? node->delta() : std::nullopt;
    return delta ? delta->toPlainText() : QString();
  }
  // The note's table (an empty line stays above it so that the caret can go there).
  NodePtr tableNode() const {
    for (const NodePtr &child : state().document().root()->children())
      if (child->type() == QLatin1String(MarlTableKeys::type)) return child;
    return nullptr;
  }
  // The cell of the table whose paragraph reads `text`; none when it is gone.
  Json cell(const QString &text) const {
    const NodePtr table = tableNode();
    if (!table) return Json();
    for (const NodePtr &c : table->children()) {
      const NodePtr paragraph = c->childAtIndexOrNull(0);
      const std::optional<Delta> delta = paragraph ? paragraph->delta() : std::nullopt;
      if (delta && delta->toPlainText() == text) return c->attributes();
    }
    return Json();
  }
  int table(const char *key) const { return tableNode() ? tableNode()->attributes().value(key, 0) : 0; }
  // The right click on the centre of `node`, then the click on the menu's entry that reads `label`.
  void choose(const NodePtr &node, const QString &label) {
    BlockView *view = state().renderer()->viewRegistry().viewOf(*node);
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(page()->editor()->viewport(), Qt::RightButton, {}, view->globalRect().center().toPoint());
    s->frame();
    auto *menu = s->shell->findChild<ScrollableContextMenu *>(QStringLiteral("scrollableContextMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    QPushButton *entry = nullptr;
    QStringList shown;
    for (QPushButton *b : menu->findChildren<QPushButton *>()) {
      shown << b->text();
      if (b->text() == label) entry = b;
    }
    ASSERT_NE(entry, nullptr) << label.toStdString() << " among " << shown.join(QStringLiteral(", ")).toStdString();
    QTest::mouseClick(entry, Qt::LeftButton);
    s->frame();
  }
};

using Label = QString (AppLocalizations::*)() const;

struct Entry {
  const char *name;
  const char *language;
  Json content;
  Label label;
  // Where the right click lands; the caret or range it starts from.
  std::function<NodePtr(Home &)> target;
  // Holds once the entry did its work.
  std::function<bool(Home &)> done;
};

void PrintTo(const Entry &e, std::ostream *os) { *os << e.name; }

NodePtr sentence(Home &h) {
  // "world" selected, as a double click selects it.
  h.state().updateSelectionWithReason(Selection(Position(Path{0}, 6), Position(Path{0}, 11)),
                                      SelectionUpdateReason::uiEvent);
  return h.first();
}

NodePtr cellA(Home &h) {
  const NodePtr table = h.tableNode();
  if (!table || table->children().isEmpty()) return nullptr;
  return table->children().first()->childAtIndexOrNull(0);
}

int at(const Json &cell, const char *key, int otherwise = 0) {
  return cell.is_object() ? cell.value(key, otherwise) : -1;
}

class EditorMenuEntries : public ::testing::TestWithParam<Entry> {};

TEST_P(EditorMenuEntries, ChosenAfterARightClickInTheTextDoesItsWork) {
  const Entry &e = GetParam();
  Home h(QString::fromLatin1(e.language), e.content);
  ASSERT_NE(h.page(), nullptr);
  const std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(LocaleId(QString::fromLatin1(e.language)));
  const NodePtr target = e.target(h);
  ASSERT_NE(target, nullptr);
  h.choose(target, ((*texts).*e.label)());
  EXPECT_TRUE(settleUntil([&] { return e.done(h); }));
  h.s->shoot(QStringLiteral("editor_menu_") + QString::fromLatin1(e.name));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, EditorMenuEntries,
    ::testing::Values(
        Entry{"cut", "en", sentenceNote(), &AppLocalizations::editorMenuCut, sentence,
              [](Home &h) {
                return h.firstLine() == QStringLiteral("hello ") &&
                       h.clipboard.fake->value == std::optional<QString>(QStringLiteral("world"));
              }},
        Entry{"copy", "de", sentenceNote(), &AppLocalizations::editorMenuCopy, sentence,
              [](Home &h) {
                return h.firstLine() == QStringLiteral("hello world") &&
                       h.clipboard.fake->value == std::optional<QString>(QStringLiteral("world"));
              }},
        Entry{"rowAbove", "en", tableNote(), &AppLocalizations::tblRowAbove, cellA,
              [](Home &h) { return h.table("rowsLen") == 3 && at(h.cell("a"), "row") == 1 && at(h.cell("c"), "row") == 2; }},
        Entry{"rowBelow", "de", tableNote(), &AppLocalizations::tblRowBelow, cellA,
              [](Home &h) { return h.table("rowsLen") == 3 && at(h.cell("a"), "row") == 0 && at(h.cell("c"), "row") == 2; }},
        Entry{"rowDelete", "en", tableNote(), &AppLocalizations::tblRowDelete, cellA,
              [](Home &h) { return h.table("rowsLen") == 1 && h.cell("a").is_null() && at(h.cell("c"), "row") == 0; }},
        Entry{"columnLeft", "de", tableNote(), &AppLocalizations::tblColLeft, cellA,
              [](Home &h) { return h.table("colsLen") == 3 && at(h.cell("a"), "col") == 1 && at(h.cell("b"), "col") == 2; }},
        Entry{"columnRight", "en", tableNote(), &AppLocalizations::tblColRight, cellA,
              [](Home &h) { return h.table("colsLen") == 3 && at(h.cell("a"), "col") == 0 && at(h.cell("b"), "col") == 2; }},
        Entry{"columnDelete", "de", tableNote(), &AppLocalizations::tblColDelete, cellA,
              [](Home &h) { return h.table("colsLen") == 1 && h.cell("a").is_null() && at(h.cell("b"), "col") == 0; }},
        Entry{"mergeRight", "en", tableNote(), &AppLocalizations::tblMergeRight, cellA,
              [](Home &h) { return at(h.cell("a"), "colSpan", 1) == 2 && at(h.cell("a"), "rowSpan", 1) == 1; }},
        Entry{"mergeDown", "de", tableNote(), &AppLocalizations::tblMergeDown, cellA,
              [](Home &h) { return at(h.cell("a"), "rowSpan", 1) == 2 && at(h.cell("a"), "colSpan", 1) == 1; }},
        Entry{"splitCell", "en", tableNote(true), &AppLocalizations::tblSplitCell, cellA,
              [](Home &h) {
                return at(h.cell("a"), "colSpan", 1) == 1 && h.table("colsLen") == 2 && h.table("rowsLen") == 2;
              }}),
    [](const ::testing::TestParamInfo<Entry> &info) { return std::string(info.param.name); });

// Notes open in tabs above the editor, the last one active.
struct OpenTabs {
  AppWorld world;
  QString user;
  std::unique_ptr<ShellOnScreen> s;
  QStringList ids;
  const QStringList titles;

  explicit OpenTabs(QStringList names) : user(world.signIn()), titles(std::move(names)) {
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    for (const QString &title : titles) {
      const NoteMeta note = await(ctl().repo().createNote(std::nullopt, title));
      await(ctl().selectNote(note, true));
      ids.append(note.id);
    }
    s->frame();
  }
  ShellController &ctl() { return s->controller(); }
  QStringList open() {
    QStringList shown;
    for (const OpenTab &tab : ctl().tabs().tabs())
      if (const int at = ids.indexOf(tab.noteId); at >= 0) shown.append(titles[at]);
    return shown;
  }
  QWidget *tab(int index) {
    QWidget *found = nullptr;
    settleUntil([&] {
      found = s->shell->findChild<QWidget *>(QStringLiteral("tab-") + ids[index]);
      return found && found->isVisible();
    });
    return found;
  }
};

void dragPointer(QWidget *target, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST(TabStrip, ATabDraggedAlongTheStripMovesThere) {
  OpenTabs h({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
  ASSERT_EQ(h.open(), h.titles);
  QWidget *first = h.tab(0);
  QWidget *last = h.tab(2);
  ASSERT_TRUE(first && last);
  // Pressed on "One", carried past the middle of "Three" and let go there.
  const QPoint start = first->rect().center();
  const QPoint end = first->mapFromGlobal(last->mapToGlobal(last->rect().center() + QPoint(10, 0)));
  dragPointer(first, QEvent::MouseButtonPress, start, Qt::LeftButton);
  for (int step = 1; step <= 4; ++step)
    dragPointer(first, QEvent::MouseMove, start + (end - start) * step / 4, Qt::LeftButton);
  dragPointer(first, QEvent::MouseButtonRelease, end, Qt::NoButton);
  EXPECT_TRUE(settleUntil([&] { return h.open() == (QStringList{"Two", "Three", "One"}); }))
      << h.open().join(u',').toStdString();
}

TEST(TabStrip, OnANarrowWindowTheTabsDropDownActivatesTheNoteChosen) {
  // More tabs than two rows of the strip hold before the window is too narrow for the strip.
  QStringList names;
  for (int i = 1; i <= 12; ++i) names << QStringLiteral("Note %1").arg(i);
  OpenTabs h(names);
  QWidget *window = h.s->shell->window();
  // Narrowed until the tabs no longer fit in two rows.
  QToolButton *dropdown = nullptr;
  for (int width = 1400; width >= 320 && !dropdown; width -= 40) {
    window->resize(width, 900);
    h.s->frame();
    for (QToolButton *b : h.s->shell->findChildren<QToolButton *>(QStringLiteral("tabDropdown")))
      if (b->isVisible()) dropdown = b;
  }
  ASSERT_NE(dropdown, nullptr);
  h.s->shoot(QStringLiteral("tab_dropdown"));
  // The menu runs its own loop while it is open: its entry is clicked from inside it.
  // The first tab still open (the oldest ones closed as more opened), not the active one.
  const QStringList before = h.open();
  ASSERT_GE(before.size(), 2);
  const QString chosen = before.first();
  const QString chosenId = h.ids[h.titles.indexOf(chosen)];
  bool clicked = false;
  QStringList offered;
  QTimer chooser;
  chooser.setInterval(10);
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) return;
    chooser.stop();
    for (QAction *a : menu->actions())
      if ((offered << a->text(), a->text() == chosen)) {
        clicked = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    menu->close();
  });
  chooser.start();
  ASSERT_NE(h.ctl().selectedNote()->id, chosenId);
  // The press opens the menu; the strip is built again for the note chosen, so the button that
  // showed it may be gone by the release.
  QPointer<QToolButton> pressed(dropdown);
  QTest::mousePress(dropdown, Qt::LeftButton);
  if (pressed) QTest::mouseRelease(pressed, Qt::LeftButton);
  ASSERT_TRUE(clicked) << offered.join(u',').toStdString();
  EXPECT_TRUE(settleUntil([&] { return h.ctl().selectedNote() && h.ctl().selectedNote()->id == chosenId; }));
  EXPECT_EQ(h.open(), before);
}

// The open note's menu from the "⋮" of the bar above the editor, shown once the note list's
// column is hidden (focus mode, switched on with its button): its entries act on the open note.
struct BarEntry {
  const char *value;
  // Holds once the entry did its work on the note `id` of `h`.
  std::function<bool(Home &, const QString &id)> done;
};

void PrintTo(const BarEntry &e, std::ostream *os) { *os << e.value; }

class BarNoteMenuEntries : public ::testing::TestWithParam<BarEntry> {};

TEST_P(BarNoteMenuEntries, ClickedActsOnTheOpenNote) {
  const BarEntry &e = GetParam();
  Home h(QStringLiteral("en"), sentenceNote());
  ASSERT_NE(h.page(), nullptr);
  const QString id = h.s->controller().selectedNote()->id;
  auto shownButton = [&](const char *name) {
    QToolButton *found = nullptr;
    settleUntil([&] {
      found = h.s->shell->findChild<QToolButton *>(QLatin1String(name));
      return found && found->isVisible();
    });
    return found;
  };
  QToolButton *focus = shownButton("focusMode");
  ASSERT_NE(focus, nullptr);
  QTest::mouseClick(focus, Qt::LeftButton);
  QToolButton *more = shownButton("noteMenu");
  ASSERT_NE(more, nullptr);
  QTest::mouseClick(more, Qt::LeftButton);
  QMenu *menu = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    menu = h.s->shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
    return menu && menu->isVisible();
  }));
  QAction *entry = nullptr;
  for (QAction *a : menu->actions())
    if (a->data().toString() == QLatin1String(e.value)) entry = a;
  ASSERT_NE(entry, nullptr) << e.value;
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
  EXPECT_TRUE(settleUntil([&] { return e.done(h, id); }));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, BarNoteMenuEntries,
    ::testing::Values(
        BarEntry{"pin",
                 [](Home &h, const QString &id) {
                   for (const Shortcut &shortcut : await(h.s->controller().repo().notes()->fetchShortcuts()))
                     if (shortcut.noteId == std::optional<QString>(id)) return true;
                   return false;
                 }},
        BarEntry{"duplicate",
                 [](Home &h, const QString &id) {
                   auto &store = *dynamic_cast<LocalNotesRepository *>(h.s->controller().repo().notes().get());
                   for (const NoteMeta &n : await(store.fetchNotes(std::nullopt)))
                     if (n.id != id && n.title.startsWith(QLatin1String("Menu"))) return true;
                   return false;
                 }},
        BarEntry{"delete",
                 [](Home &h, const QString &id) {
                   const QList<NoteMeta> found = await(h.s->controller().repo().notes()->fetchNotesByIds(QStringList(id)));
                   return (found.isEmpty() || found.first().deletedAt) && h.s->controller().tabs().indexOfNote(id) < 0;
                 }}),
    [](const ::testing::TestParamInfo<BarEntry> &info) { return std::string(info.param.value); });

// On a window narrow enough for the phone layout the main menu offers "search": the words typed
// in the field it asks for narrow the note list down to the notes that hold them.
TEST(PhoneLayout, SearchFromTheMainMenuFindsTheNotesWithTheWordsTyped) {
  AppWorld world;
  const QString user = world.signIn();
  world.start();
  ShellOnScreen s(world, QSize(600, 900));
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  const NoteMeta groceries = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Groceries")));
  await(ctl.repo().notes()->updateNote(groceries.id, sentenceNote(), std::nullopt, QStringLiteral("hello world")));
  const NoteMeta other = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Other")));
  await(ctl.selectFolder(std::nullopt, true));
  auto listed = [&](const QString &id) {
    for (const NoteMeta &n : ctl.state().notes)
      if (n.id == id) return true;
    return false;
  };
  ASSERT_TRUE(settleUntil([&] { return listed(groceries.id) && listed(other.id); }));
  // The main menu from its button: a sheet from the bottom on this layout, or a menu.
  auto *button = s.shell->findChild<QToolButton *>(QStringLiteral("accountMenu"));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  bool chosen = false;
  ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
      for (QAction *a : menu->actions())
        if (a->data().toString() == QLatin1String("search")) {
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
          return chosen = true;
        }
      return false;
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
      auto *sheet = qobject_cast<QDialog *>(top);
      auto *list = sheet && sheet->isVisible() && sheet->objectName() == QLatin1String("menuSheet")
                       ? sheet->findChild<QListWidget *>()
                       : nullptr;
      for (int row = 0; list && row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toString() == QLatin1String("search")) {
          QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
          return chosen = true;
        }
    }
    return false;
  }));
  QLineEdit *field = nullptr;
  ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible())
        if (auto *f = d->findChild<QLineEdit *>(QStringLiteral("dialogField"))) field = f;
    return field != nullptr;
  }));
  QTest::keyClicks(field, QStringLiteral("hello"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(settleUntil(world.clock, 1, [&] {
    if (ctl.state().searchText != QLatin1String("hello") || ctl.state().middleMode != MiddleMode::search) return false;
    QStringList found;
    for (const NoteMeta &n : ctl.state().searchNotes) found << n.id;
    return found == QStringList(groceries.id);
  }));
}

}  // namespace editor_menu_entries_window_test
