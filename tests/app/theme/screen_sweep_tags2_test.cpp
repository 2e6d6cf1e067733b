// The note's tags when they wrap onto several lines, in the desktop layout and in the phone
// layout (with the phone's way to add a tag), and the board block's two menus beside the app's
// other menus, read in the light and the dark theme as the running home window draws them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/blocks/board_block.h"
#include "app/data/notes_repo.h"
#include "app/page/editor_page.h"
#include "app/shell/shell_repo.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_tags2_test {

using shell_on_screen::ShellOnScreen;
using namespace screen_figures;

int holds(bool yes) { return yes ? 1 : 0; }

// The signed-in home window at `size` with the note Packing open, carrying `tags`; a second note,
// Plain, without tags beside it in the folder Trips.
struct Home {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  std::unique_ptr<ShellOnScreen> s;
  QWidget *window = nullptr;
  NoteMeta packing, plain;

  Home(QSize size, const QStringList &tags) {
    world.signIn();
    world.start();
    s = std::make_unique<ShellOnScreen>(world, size);
    window = s->shell ? s->shell->window() : nullptr;
    if (!window) return;
    ShellRepo &repo = ctl().repo();
    const Folder trips = await(repo.createFolder(QStringLiteral("Trips"), std::nullopt));
    plain = await(repo.createNote(trips.id, QStringLiteral("Plain")));
    packing = await(repo.createNote(trips.id, QStringLiteral("Packing")));
    await(repo.setNoteTags(packing.id, tags));
    packing.tags = tags;
    await(ctl().refreshSidebar());
    await(ctl().selectFolder(trips.id, true));
    await(ctl().selectNote(packing, false));
    // A person can make the window narrower than it first opens at.
    window->resize(size);
    s->frame();
  }
  ShellController &ctl() { return s->controller(); }
  void inBothThemes(const std::function<void(const QString &look)> &read) {
    theme_looks::inBothThemes(world, [this] { s->frame(); }, read);
  }
};

// ---------------------------------------------------------------------------------------------
// The tags bar, its chips grouped into the lines they are drawn on.

std::vector<const InspectedWidget *> tagChips(const WindowInspection &d) {
  return d.where([](const InspectedWidget &w) { return w.objectName == QLatin1String("tagChip"); });
}
// The chips line by line (by their top edge), each line left to right.
std::vector<std::vector<const InspectedWidget *>> chipLines(const WindowInspection &d) {
  std::map<int, std::vector<const InspectedWidget *>> byTop;
  for (const InspectedWidget *c : tagChips(d)) byTop[c->geometry.top()].push_back(c);
  std::vector<std::vector<const InspectedWidget *>> lines;
  for (auto &[top, line] : byTop) {
    std::sort(line.begin(), line.end(), [](auto *a, auto *b) { return a->geometry.left() < b->geometry.left(); });
    lines.push_back(line);
  }
  return lines;
}
// The chips' labels in the order they are read, line after line.
QString labelsInOrder(const WindowInspection &d) {
  QStringList labels;
  for (const auto &line : chipLines(d))
    for (const InspectedWidget *chip : line)
      for (const InspectedWidget *w : d.where([&](const InspectedWidget &i) { return i.widget && i.widget->parentWidget() == chip->widget.data(); }))
        if (w->className == QLatin1String("QLabel")) labels << w->text;
  return labels.join(u',');
}
// One number when every gap between neighbours (chips in a line, or lines) is alike; 0 when they
// differ, -1 when there is no gap.
int sameGaps(const std::vector<int> &gaps) {
  if (gaps.empty()) return -1;
  return std::all_of(gaps.begin(), gaps.end(), [&](int g) { return g == gaps.front(); }) ? gaps.front() : 0;
}
int gapInLines(const WindowInspection &d) {
  std::vector<int> gaps;
  for (const auto &line : chipLines(d))
    for (size_t i = 1; i < line.size(); ++i) gaps.push_back(line[i]->geometry.left() - line[i - 1]->geometry.right() - 1);
  return sameGaps(gaps);
}
int gapBetweenLines(const WindowInspection &d) {
  const auto lines = chipLines(d);
  std::vector<int> gaps;
  for (size_t i = 1; i < lines.size(); ++i) gaps.push_back(gapBetween(lines[i - 1].front(), lines[i].front()));
  return sameGaps(gaps);
}
// How far each line's first chip starts from the note title's left edge; one number when alike.
int linesFromTitle(const WindowInspection &d) {
  const InspectedWidget *title = d.named(QStringLiteral("noteTitle"));
  if (!title) return -999;
  std::vector<int> offsets;
  for (const auto &line : chipLines(d)) offsets.push_back(line.front()->geometry.left() - title->geometry.left());
  if (offsets.empty()) return -999;
  return std::all_of(offsets.begin(), offsets.end(), [&](int o) { return o == offsets.front(); }) ? offsets.front() : -998;
}
int labelPixelSizes(const WindowInspection &d) {
  std::vector<int> sizes;
  for (const InspectedWidget *chip : tagChips(d))
    for (const InspectedWidget *w : d.where([&](const InspectedWidget &i) { return i.widget && i.widget->parentWidget() == chip->widget.data(); }))
      if (w->className == QLatin1String("QLabel")) sizes.push_back(w->fontPixelSize);
  return sameGaps(sizes);
}
int deleteButtons(const WindowInspection &d) {
  return int(d.where([](const InspectedWidget &w) { return w.objectName == QLatin1String("removeTag"); }).size());
}
// The widget that lays the chips out: not wider than 960, and every chip inside it.
int areaWithinLimit(const WindowInspection &d) {
  const auto chips = tagChips(d);
  if (chips.empty()) return -1;
  const QWidget *area = chips.front()->widget->parentWidget();
  bool inside = true;
  for (const InspectedWidget *c : chips) inside = inside && area->rect().contains(c->widget->geometry());
  return holds(area->width() <= 960 && inside);
}

const QStringList manyTags = {QStringLiteral("work"),      QStringLiteral("home"),     QStringLiteral("travel"),
                              QStringLiteral("groceries"), QStringLiteral("ideas"),    QStringLiteral("reading"),
                              QStringLiteral("garden"),    QStringLiteral("finances"), QStringLiteral("family"),
                              QStringLiteral("someday")};
const QString manyLabels = QStringLiteral("#work,#home,#travel,#groceries,#ideas,#reading,#garden,#finances,#family,#someday");

// What wrapped chips are known by in both layouts.
std::vector<Figure> wrappedChipFigures() {
  return {
      {"one chip per tag, in the note's order, line after line", [](auto &d) { return holds(labelsInOrder(d) == manyLabels); }, 1},
      {"the chips wrap onto more than one line", [](auto &d) { return holds(chipLines(d).size() >= 2); }, 1},
      {"6 px between chips in a line", [](auto &d) { return gapInLines(d); }, 6},
      {"6 px between lines", [](auto &d) { return gapBetweenLines(d); }, 6},
      {"every line starts under the note's title", [](auto &d) { return linesFromTitle(d); }, 0},
      {"labels 12 px", [](auto &d) { return labelPixelSizes(d); }, 12},
      {"at most 960 wide, every chip inside", [](auto &d) { return areaWithinLimit(d); }, 1},
  };
}

TEST(ScreenSweepTags2, WrappedTagsInTheDesktopLayout) {
  // Wide enough for the three columns, too narrow for ten chips on one line.
  Home h(QSize(1000, 900), manyTags);
  ASSERT_NE(h.window, nullptr);
  ASSERT_TRUE(settleUntil([&] { return tagChips(WindowInspection(h.window)).size() == size_t(manyTags.size()); }));
  std::vector<Figure> figures = wrappedChipFigures();
  figures.push_back({"each chip with a delete button", [](auto &d) { return deleteButtons(d); }, int(manyTags.size())});
  figures.push_back({"the add chip after the chips, 6 from the last one or at a line's start",
                     [](auto &d) {
                       const InspectedWidget *add = d.named(QStringLiteral("addTagChip"));
                       const auto lines = chipLines(d);
                       if (!add || lines.empty()) return -1;
                       const InspectedWidget *last = lines.back().back();
                       if (add->geometry.top() == last->geometry.top()) return add->geometry.left() - last->geometry.right() - 1;
                       return gapBetween(last, add) == 6 && add->geometry.left() == lines.front().front()->geometry.left() ? 6 : -2;
                     },
                     6});
  h.inBothThemes([&](const QString &look) {
    widget_inspector::saveInspection(h.window, QStringLiteral("sweep_tags2_desktop_") + look);
    expectFigures(WindowInspection(h.window), figures);
  });
}

// The phone's editor actions sheet: its entry `value` chosen as a person taps it.
bool chooseInEditorSheet(Home &h, const QString &value) {
  QToolButton *more = nullptr;
  if (!settleUntil([&] {
        more = h.s->shell->findChild<QToolButton *>(QStringLiteral("editorActionsSheet"));
        return more && more->isVisible();
      }))
    return false;
  QTest::mouseClick(more, Qt::LeftButton);
  QDialog *sheet = shell_on_screen::waitForDialogNamed(h.world.clock, QStringLiteral("menuSheet"));
  auto *list = sheet ? sheet->findChild<QListWidget *>() : nullptr;
  if (!list) return false;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(Qt::UserRole).toString() == value) {
      list->scrollToItem(list->item(i));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
      return true;
    }
  return false;
}

// The add-tag dialog's field is the content width of 320, or the window's width less 128 where
// that is smaller: both sides of the rule, each in the phone layout.
TEST(ScreenSweepTags2, TagsAndTheAddTagDialogInThePhoneLayout) {
  for (const int width : {400, 650}) {
    SCOPED_TRACE(width);
    Home h(QSize(width, 800), manyTags);
    ASSERT_NE(h.window, nullptr);
    ASSERT_TRUE(settleUntil([&] { return tagChips(WindowInspection(h.window)).size() == size_t(manyTags.size()); }));
    std::vector<Figure> figures = wrappedChipFigures();
    figures.push_back({"each chip with a delete button", [](auto &d) { return deleteButtons(d); }, int(manyTags.size())});
    figures.push_back({"no add chip", [](auto &d) { return holds(d.named(QStringLiteral("addTagChip")) == nullptr); }, 1});
    const std::vector<Figure> dialogFigures = {
        {"titled \"Add tag\" in 18 px",
         [](auto &d) {
           const InspectedWidget *title = d.withText(QStringLiteral("Add tag"));
           return title && title->className == QLatin1String("QLabel") ? title->fontPixelSize : -1;
         },
         18},
        {"the field 320 wide, or the window's width less 128", [](auto &d) { return widthOf(d.named(QStringLiteral("dialogField"))); },
         std::min(320, width - 128)},
        {"its hint \"Add tag\", focused at once",
         [](auto &d) {
           const InspectedWidget *field = d.named(QStringLiteral("dialogField"));
           return holds(field && field->text == QLatin1String("Add tag") && field->widget->hasFocus());
         },
         1},
        {"\"Cancel\", then \"Save\"",
         [](auto &d) {
           const InspectedWidget *cancel = d.buttonWithText(QStringLiteral("Cancel"));
           const InspectedWidget *save = d.buttonWithText(QStringLiteral("Save"));
           return cancel && save ? holds(cancel->geometry.left() < save->geometry.left()) : -1;
         },
         1},
    };
    h.inBothThemes([&](const QString &look) {
      const QString name = QStringLiteral("sweep_tags2_%1_%2_") + look;
      widget_inspector::saveInspection(h.window, name.arg(QStringLiteral("phone")).arg(width));
      expectFigures(WindowInspection(h.window), figures);

      ASSERT_TRUE(chooseInEditorSheet(h, QStringLiteral("addTag")));
      QDialog *dialog = shell_on_screen::waitForDialogNamed(h.world.clock, QStringLiteral("addTagDialog"));
      ASSERT_NE(dialog, nullptr);
      h.s->frame();
      widget_inspector::saveInspection(dialog, name.arg(QStringLiteral("add_tag_dialog")).arg(width));
      expectFigures(WindowInspection(dialog), dialogFigures);
      dialog->reject();
      ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] {
        return !shell_on_screen::shownDialog([](QDialog &d) { return d.objectName() == QLatin1String("addTagDialog"); });
      }));
    });

    // A note without tags shows no bar at all on the phone.
    await(h.ctl().selectNote(h.plain, false));
    h.s->frame();
    const WindowInspection drawn(h.window);
    EXPECT_NE(drawn.named(QStringLiteral("noteTitle")), nullptr) << "the note is open";
    EXPECT_TRUE(allOfClass(drawn, "NoteTagsBar").empty());
  }
}

// ---------------------------------------------------------------------------------------------
// The board block's menus: the board's own and a stage's, opened from their buttons.

// The home window at 1400 x 900 with a note holding a board of three stages open.
struct BoardHome : Home {
  BoardHome() : Home(QSize(1400, 900), {}) {
    if (!window) return;
    const Json blocks = Json::parse(R"([{"type":"board","data":{"view":"list","collapsed":false,"name":"Trip",
      "stages":[{"id":"s1","name":"Open"},{"id":"s2","name":"Doing"},{"id":"s3","name":"Done"}],
      "items":[{"id":"i1","text":"Tent","stageId":"s1","order":0}]}},
      {"type":"paragraph","data":{"delta":[]}}])");
    s->openNewNoteWith(QStringLiteral("Trip"), blocks);
    EXPECT_TRUE(settleUntil(world.clock, 5, [&] { return board() != nullptr; }));
  }
  BoardBlockWidget *board() const {
    EditorPage *page = s->activePage();
    if (!page || !page->editorState()) return nullptr;
    for (const NodePtr &child : page->editorState()->document().root()->children())
      if (child->type() == QLatin1String(BoardKeys::type))
        return dynamic_cast<BoardBlockWidget *>(page->editorState()->renderer()->viewRegistry().viewOf(*child));
    return nullptr;
  }
  // The menu a click on that button of the board opens, read row by row and closed again.
  std::vector<menu_inspection::MenuRow> menuOf(BoardBlockWidget::Part part, const QString &id, const QString &saveAs) {
    BoardBlockWidget *view = board();
    const BoardBlockWidget::Spot *spot = view ? view->spot(part, id) : nullptr;
    if (!spot) return {};
    QTest::mouseClick(s->activePage()->editor()->viewport(), Qt::LeftButton, {}, view->mapToGlobal(spot->rect.center()).toPoint());
    QMenu *menu = nullptr;
    settleUntil(world.clock, 1, [&] {
      menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      return menu != nullptr;
    });
    if (!menu) return {};
    s->frame();
    widget_inspector::saveInspection(menu, saveAs);
    std::vector<menu_inspection::MenuRow> rows = menu_inspection::inspectMenu(*menu);
    menu->close();
    settleUntil(world.clock, 1, [] { return QApplication::activePopupWidget() == nullptr; });
    return rows;
  }
};

using MenuRows = std::vector<menu_inspection::MenuRow>;
using MenuFigure = FigureOf<MenuRows>;

// One number when every row has it alike; 0 when they differ, -1 without rows.
int alike(const MenuRows &rows, const std::function<int(const menu_inspection::MenuRow &)> &of) {
  if (rows.empty()) return -1;
  for (const menu_inspection::MenuRow &r : rows)
    if (of(r) != of(rows.front())) return 0;
  return of(rows.front());
}

// The board's menus carry words only, as the block menus of a note do: rows as high as theirs.
const std::vector<MenuFigure> boardMenuFigures = {
    {"rows 48 high, as the note's other block menus",
     [](const MenuRows &rows) { return alike(rows, [](const menu_inspection::MenuRow &r) { return r.geometry.height(); }); }, 48},
    {"no icons", [](const MenuRows &rows) { return alike(rows, [](const menu_inspection::MenuRow &r) { return holds(r.iconBox.isEmpty()); }); }, 1},
    {"no lines between entries",
     [](const MenuRows &rows) { return alike(rows, [](const menu_inspection::MenuRow &r) { return holds(!r.dividerBefore); }); }, 1},
};

TEST(ScreenSweepTags2, TheBoardsMenusAreDrawnAsTheAppsOtherMenus) {
  BoardHome h;
  ASSERT_NE(h.board(), nullptr);
  struct Case {
    const char *what;
    BoardBlockWidget::Part part;
    QString id;
    QString texts;
  };
  const Case cases[] = {
      {"board menu", BoardBlockWidget::Part::boardMenu, QString(),
       QStringLiteral("Fase toevoegen|Bord hernoemen|Achtergrondkleur…|Tekst kopiëren")},
      {"stage menu", BoardBlockWidget::Part::stageMenu, QStringLiteral("s2"),
       QStringLiteral("Hernoemen|Tekst kopiëren|Naar boven|Naar beneden|Fase verwijderen")},
  };
  h.inBothThemes([&](const QString &look) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      const MenuRows rows = h.menuOf(c.part, c.id, QStringLiteral("sweep_tags2_%1_").arg(QString::fromLatin1(c.what).replace(u' ', u'_')) + look);
      QStringList texts;
      for (const menu_inspection::MenuRow &r : rows) texts << r.text;
      EXPECT_EQ(texts.join(u'|'), c.texts);
      expectFigures(rows, boardMenuFigures);
    }
  });
}

}  // namespace screen_sweep_tags2_test
