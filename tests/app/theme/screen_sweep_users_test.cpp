// The user administration read with the inspector in the light and the dark theme in the running
// app, opened from the account menu as a system administrator opens it: the user dialog, the user
// list and the retention and alert panels that close the server health page. Each is kept as a
// dump and a picture in the tests' output folder, and the figures each is known by are checked
// here, so that one that drifts is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDateTime>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "app/account/admin_screen.h"
#include "app/account/server_health_screen.h"
#include "app/theme/app_theme.h"
#include "app/widgets/theme_cross_fade.h"
#include "tests/app/account/admin_window.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_users_test {

using namespace admin_window;
using namespace screen_figures;

// The window in `brightness`, once the change's fade over it is gone.
void applyLook(AdminWindow &s, Brightness brightness) {
  // Both frames matter: the first gives the change a chance to put its fade over the window, the
  // second draws the window once more after the fade has gone, so that a picture taken next shows
  // one theme and not a blend of two.
  applyAppTheme(s.shell.get(), buildAppTheme(brightness));
  s.frame();
  // Waits until the overlay is no longer among the window's children. A fade that had merely ended
  // but still existed would go on being found and would lie over whatever is inspected next.
  settleUntil(s.world.clock, 50, [&s] { return !s.shell->window()->findChild<ThemeCrossFade *>(); });
  s.frame();
}

// The name ends the dump's file name and heads the trace of a failure, so the light and the dark
// pass of one test keep separate files. Any brightness other than dark is called light.
QString lookName(Brightness b) { return b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"); }

// Signed in as a system administrator with `others` more users, on the home window at 1400 x 900,
// once the first sync has gone through.
struct AdminOnScreen {
  // The world stands before the window in the member order because members are destroyed in
  // reverse: the window goes first, while the world it was built on is still there.
  AppWorld w;
  QString me;
  std::unique_ptr<AdminWindow> s;
  // Everything the backend should hold is put in before the start, so that the first sync already
  // finds it. The window is built on the started world, and the constructor returns after the wait
  // for the profile.
  explicit AdminOnScreen(int others, const std::function<void(AppWorld &)> &serverRows = {}) {
    me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
    for (int i = 0; i < others; ++i)
      w.backend.createUser(QStringLiteral("user%1@example.nl").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("secret-pass"));
    // The default argument is an empty function, and calling an empty std::function throws, hence
    // the test before the call.
    if (serverRows) serverRows(w);
    w.start();
    s = std::make_unique<AdminWindow>(w, me, QSize(1400, 900));
    // An EXPECT, since the fatal ASSERT macros return from the function they stand in and cannot
    // be used in a constructor. The clock moves on by one with each poll, so that work that waits
    // on the world's clock gets its turn.
    EXPECT_TRUE(settleUntil([&] {
      w.clock.advance(1);
      return s->controller().state().profile.has_value() && w.uncovered();
    }));
  }
};

// The dialog's outlined fields, top to bottom.
std::vector<const InspectedWidget *> fields(const WindowInspection &d) { return allOfClass(d, "OutlinedField"); }

// The label a field carries: the drawn label inside the field `i`.
const InspectedWidget *labelOf(const WindowInspection &d, size_t i) {
  // A field that is not there gives none instead of reading past the end. The figures below turn
  // none into -1 or 0, which differs from the value they expect, so a missing field fails its
  // figure and does not crash the test.
  const auto all = fields(d);
  if (i >= all.size()) return nullptr;
  // Matched on the direct parent, so that a label which lies deeper, inside the control itself, is
  // not taken for the field's own.
  const auto labels = d.where([&](const InspectedWidget &w) {
    return w.className == QLatin1String("QLabel") && w.widget->parentWidget() == all[i]->widget.data();
  });
  return labels.empty() ? nullptr : labels.front();
}

// The control a field holds.
const InspectedWidget *controlOf(const WindowInspection &d, size_t i) {
  // The counterpart of labelOf: the first direct child that is not a QLabel. For a text field and
  // for the drop-down alike this is the widget whose box is the outline, so one helper serves
  // both.
  const auto all = fields(d);
  if (i >= all.size()) return nullptr;
  const auto controls = d.where([&](const InspectedWidget &w) {
    return w.className != QLatin1String("QLabel") && w.widget->parentWidget() == all[i]->widget.data();
  });
  return controls.empty() ? nullptr : controls.front();
}

// The new-user dialog of a system administrator, the e-mail field focused.
const std::vector<Figure> userDialogFigures = {
    {"seven outlined fields", [](auto &d) { return int(fields(d).size()); }, 7},
    {"content 420 wide", [](auto &d) { return fields(d).empty() ? -1 : fields(d).front()->geometry.width(); }, 420},
    {"fields 10 apart", [](auto &d) { return fields(d).size() < 2 ? -1 : gapBetween(fields(d)[0], fields(d)[1]); }, 10},
    {"outline 56 high", [](auto &d) { return heightOf(controlOf(d, 1)); }, 56},
    {"drop-down's outline 56 high", [](auto &d) { return heightOf(controlOf(d, 5)); }, 56},
    {"label inside the outline, 16 from its left",
     [](auto &d) {
       // Both lefts are in the same coordinates, so the difference is the label's indent. It does
       // not depend on where the field lies in the dialog.
       const auto *label = labelOf(d, 1);
       const auto *control = controlOf(d, 1);
       return label && control ? label->geometry.left() - control->geometry.left() : -1;
     },
     16},
    {"label floating on the outline's top edge",
     [](auto &d) {
       // Asks whether the outline's top edge runs through the middle of the label, which is what a
       // floating label looks like, whatever the height of its type.
       const auto *label = labelOf(d, 1);
       const auto *control = controlOf(d, 1);
       if (!label || !control) return -1;
       // One pixel of play, because QRect rounds its centre: a label 16 high from 32 on ends at 47
       // and has its centre at 39, although an outline at 40 cuts it exactly in half.
       return std::abs(label->geometry.center().y() - control->geometry.top()) <= 1 ? 1 : 0;
     },
     1},
    {"labels read Email, Password, First name, Infix, Last name, Role, Company",
     [](auto &d) {
       // Reads the labels in the order of the fields, so a changed order fails as well as a
       // changed word.
       QStringList texts;
       // A field without a label adds nothing to the list, so the joined text comes out one name
       // short and the comparison fails.
       for (size_t i = 0; i < fields(d).size(); ++i)
         if (const auto *label = labelOf(d, i)) texts << label->text;
       return texts.join(u',') == QLatin1String("Email,Password,First name,Infix,Last name,Role,Company") ? 1 : 0;
     },
     1},
    {"label in small type", [](auto &d) { const auto *l = labelOf(d, 1); return l ? l->fontPixelSize : -1; }, 12},
    {"label of a field without focus in secondary ink",
     [](auto &d) { const auto *l = labelOf(d, 1); return l && l->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"outline of a field without focus in the outline colour",
     [](auto &d) { const auto *c = controlOf(d, 1); return c && c->edge.is("outline") ? 1 : 0; }, 1},
    {"focused field's label in primary", [](auto &d) { const auto *l = labelOf(d, 0); return l && l->ink.is("primary") ? 1 : 0; }, 1},
    {"focused field's outline in primary",
     [](auto &d) { const auto *c = controlOf(d, 0); return c && c->edge.is("primary") ? 1 : 0; }, 1},
    {"Cancel a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
    {"OK filled", [](auto &d) { return drawnAs(d, "OK", "filled", false); }, 1},
};

// The dialog is opened anew in each pass, after the theme is set, so the figures tell how it is
// built in that theme and not how an open one is repainted.
TEST(ScreenSweepUsers, TheUserDialogInBothThemes) {
  // Declared first and therefore destroyed last, after the window and the world; the other tests
  // here keep the same order.
  theme_looks::PaletteKeeper keep;
  AdminOnScreen a(1);
  AdminWindow &s = *a.s;
  // Two rows: the one extra user and the administrator who is signed in.
  AdminScreen *users = openUsers(s, 2);
  ASSERT_NE(users, nullptr);
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const QString look = lookName(brightness);
    SCOPED_TRACE(look.toStdString());
    applyLook(s, brightness);
    QTest::mouseClick(visibleChild<QToolButton>(users, QStringLiteral("adminNewUser")), Qt::LeftButton);
    QDialog *user = shownDialog(QStringLiteral("userDialog"));
    ASSERT_NE(user, nullptr);
    // The figures take field 0 as the focused one and field 1 as one without focus. Read before
    // the focus has arrived, the e-mail field would still have the plain outline and the secondary
    // label.
    ASSERT_TRUE(settleUntil([&] { return user->findChild<QLineEdit *>(QStringLiteral("userEmail"))->hasFocus(); }));
    s.frame();
    widget_inspector::saveInspection(user, QStringLiteral("sweep_users_dialog_") + look);
    expectFigures(WindowInspection(user), userDialogFigures);
    // Rejected, not accepted, so that no user is added and the second pass starts from the same
    // list.
    user->reject();
    // The dialog has to be gone before the next pass, or shownDialog could find the light one
    // again and the dark figures would be read from it.
    ASSERT_TRUE(settleUntil([] { return !dialogShown(QStringLiteral("userDialog")); }));
  }
}

// The user list's page and its table.
QScrollArea *pageOf(const WindowInspection &d) {
  // Walks up from the table to the nearest QScrollArea. It gives none when the table is not drawn
  // or when nothing around it scrolls, and the figures count that as a failure.
  const InspectedWidget *table = d.named(QStringLiteral("adminUsers"));
  // The climb starts at the table's parent. A table has scroll bars of its own, but it is a
  // QAbstractScrollArea and not a QScrollArea, so it would not be the page in any case.
  for (QWidget *w = table ? table->widget->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto *scroll = qobject_cast<QScrollArea *>(w)) return scroll;
  return nullptr;
}

// None when the name is not drawn or when it belongs to another kind of widget, since qobject_cast
// gives null for a type that does not match.
const QTableWidget *tableOf(const WindowInspection &d) {
  const InspectedWidget *table = d.named(QStringLiteral("adminUsers"));
  return table ? qobject_cast<const QTableWidget *>(table->widget.data()) : nullptr;
}

// Whether the sort column's header shows a mark in the header's ink at its end, where its arrow goes.
int sortArrowShown(const WindowInspection &d) {
  // Works on the pixels, because the arrow is painted by the header and is no widget the
  // inspection could list. Gives -1 without a table, 0 without a visible mark and 1 with one.
  const QTableWidget *t = tableOf(d);
  if (!t) return -1;
  QHeaderView *header = t->horizontalHeader();
  const int section = header->sortIndicatorSection();
  // The positions below are widget coordinates used as image pixels, which agree as long as the
  // grab is made at a device pixel ratio of 1.
  const QImage drawn = header->grab().toImage();
  const QColor ink = header->palette().color(QPalette::WindowText);
  // Eight pixels in from the section's right end. A section that starts at 100 and is 80 wide
  // gives 172, and the columns 158 to 171 are then searched for the arrow.
  const int right = header->sectionViewportPosition(section) + header->sectionSize(section) - 8;
  // Sampled near the top of the header, above the band that is searched, so that the arrow itself
  // is not taken for the fill. In a header 40 high that band covers the rows 13 to 26.
  const QColor fill = drawn.pixelColor(right - 1, 3);
  // The sum of the differences in red, green and blue: 0 for equal colours, 765 between black and
  // white. It serves only to tell which of two colours a pixel is nearer to.
  const auto distance = [](const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  // Pixels nearer the ink than the section's fill.
  int inked = 0;
  // A box of 14 by 14 around the header's middle line, 196 pixels in all. A pixel exactly halfway
  // between ink and fill is not counted.
  for (int x = right - 14; x < right; ++x)
    for (int y = header->height() / 2 - 7; y < header->height() / 2 + 7; ++y)
      if (distance(drawn.pixelColor(x, y), ink) < distance(drawn.pixelColor(x, y), fill)) ++inked;
  // Eight pixels of the 196 are enough for a thin arrow, while a stray pixel or two at an edge
  // does not pass for one.
  return inked >= 8 ? 1 : 0;
}

// Thirty users: more rows than the window is high.
const std::vector<Figure> userListFigures = {
    {"table as tall as its header and rows",
     [](auto &d) {
       // What is left of the table's height after its frame, header and rows. Zero means an exact
       // fit, a positive number is empty space below the last row, a negative one means that rows
       // are cut off.
       const QTableWidget *t = tableOf(d);
       if (!t) return -1;
       int rows = 0;
       for (int r = 0; r < t->rowCount(); ++r) rows += t->rowHeight(r);
       return t->height() - 2 * t->frameWidth() - t->horizontalHeader()->height() - rows;
     },
     0},
    {"table does not scroll up and down", [](auto &d) { const QTableWidget *t = tableOf(d); return t ? t->verticalScrollBar()->maximum() : -1; }, 0},
    {"the page scrolls", [](auto &d) { const QScrollArea *p = pageOf(d); return p && p->verticalScrollBar()->maximum() > 0 ? 1 : 0; }, 1},
    {"24 below the table",
     [](auto &d) {
       // QRect's bottom is the last row inside the box, hence the extra 1: a table whose bottom is
       // 975 in a page 1000 high leaves 24. The table's box is in its parent's coordinates, so the
       // sum counts on that parent starting at the top of the page's content.
       const QScrollArea *p = pageOf(d);
       const QTableWidget *t = tableOf(d);
       return p && t ? p->widget()->height() - t->geometry().bottom() - 1 : -1;
     },
     24},
    {"the sort column shows its direction", [](auto &d) { return sortArrowShown(d); }, 1},
    {"thirty-one rows", [](auto &d) { const QTableWidget *t = tableOf(d); return t ? t->rowCount() : -1; }, 31},
};

TEST(ScreenSweepUsers, TheUserListScrollsAsAPageInBothThemes) {
  theme_looks::PaletteKeeper keep;
  // Thirty others and the administrator make the 31 rows that openUsers waits for and that the
  // last figure counts.
  AdminOnScreen a(30);
  AdminWindow &s = *a.s;
  AdminScreen *users = openUsers(s, 31);
  ASSERT_NE(users, nullptr);
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const QString look = lookName(brightness);
    SCOPED_TRACE(look.toStdString());
    // The list stays open from one pass to the next, so the dark figures also tell whether an open
    // page takes over a change of theme.
    applyLook(s, brightness);
    widget_inspector::saveInspection(s.shell.get(), QStringLiteral("sweep_users_list_") + look);
    const WindowInspection drawn(s.shell.get());
    expectFigures(drawn, userListFigures);
    // The end of the page, scrolled to as a person scrolls.
    QScrollArea *page = pageOf(drawn);
    ASSERT_NE(page, nullptr);
    // Goes to the scroll bar's own maximum, so the picture shows the real end of the page,
    // whatever the row height comes to.
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    s.frame();
    widget_inspector::saveInspection(s.shell.get(), QStringLiteral("sweep_users_list_end_") + look);
    // Back to the top, so that the dark pass takes its first picture from the same place as the
    // light one.
    page->verticalScrollBar()->setValue(0);
  }
}

// The drawn widgets named `name`, top to bottom, and the children of one of them left to right.
std::vector<const InspectedWidget *> allNamed(const WindowInspection &d, const char *name) {
  return d.where([&](const InspectedWidget &i) { return i.objectName == QLatin1String(name); });
}

// Takes the direct children only, so what a part holds inside itself does not shift the numbering.
// A line that is not there has no parts.
std::vector<const InspectedWidget *> partsOf(const WindowInspection &d, const InspectedWidget *line) {
  if (!line) return {};
  auto parts = d.where([&](const InspectedWidget &i) { return i.widget->parentWidget() == line->widget.data(); });
  // The part numbers used in the figures are positions on the screen from left to right, not the
  // order in which the children were made. Parts with the same left edge would have no fixed
  // order.
  std::sort(parts.begin(), parts.end(), [](auto *a, auto *b) { return a->geometry.left() < b->geometry.left(); });
  return parts;
}

// Part `part` of line `line` of the lines named `name`: its left edge from the line's start, its width.
int leftInLine(const WindowInspection &d, const char *name, size_t line, size_t part) {
  // Measured from the line and not from the window: a part at 340 in a line that starts at 324
  // gives 16. A line or part that is missing gives -1, which none of the figures expects.
  const auto lines = allNamed(d, name);
  if (line >= lines.size()) return -1;
  const auto parts = partsOf(d, lines[line]);
  return part < parts.size() ? parts[part]->geometry.left() - lines[line]->geometry.left() : -1;
}
int widthInLine(const WindowInspection &d, const char *name, size_t line, size_t part) {
  const auto lines = allNamed(d, name);
  if (line >= lines.size()) return -1;
  const auto parts = partsOf(d, lines[line]);
  return part < parts.size() ? parts[part]->geometry.width() : -1;
}
// The part itself, for figures that look at its text, ink or icon. Its callers test for none
// before they read from it.
const InspectedWidget *partOf(const WindowInspection &d, const char *name, size_t line, size_t part) {
  const auto lines = allNamed(d, name);
  if (line >= lines.size()) return nullptr;
  const auto parts = partsOf(d, lines[line]);
  return part < parts.size() ? parts[part] : nullptr;
}

// A mark drawn in `role`: a glyph that fills its box shows the role as its fill, a thin one as its ink.
bool markIn(const InspectedWidget *mark, const char *icon, const char *role) {
  // Takes none as well and answers false, so that the figures can hand it the result of partOf
  // directly.
  return mark && mark->iconName == QLatin1String(icon) && (mark->fill.is(role) || mark->ink.is(role));
}

// Runs: a consent run, a failed trash run that kept 4 files, a task of another name without a
// result; one alert sent 3 times and suppressed 5 times; a running and a stopped container.
void serverRows(AppWorld &w) {
  w.backend.insertServerRows(
      QStringLiteral("retention_runs"),
      Json::array({Json{{"task", "consent"}, {"ran_at", "2026-03-03T03:45:00Z"}, {"ok", true},
                        {"result", {{"ips_gewist", 3}, {"records_verwijderd", 2}}}},
                   Json{{"task", "trash"}, {"ran_at", "2026-03-02T03:45:00Z"}, {"ok", false},
                        {"result", {{"notes", 1}, {"folders", 2}, {"attachments", 3}, {"storageKept", 4}}}},
                   Json{{"task", "a-task-with-a-long-name"}, {"ran_at", "2026-03-01T03:45:00Z"}}}));
  // Sent 3 times and held back 5 times: the panel adds the two, and its count is expected to read
  // 8.
  w.backend.insertServerRows(QStringLiteral("ops_alerts"),
                             Json::array({Json{{"key", "disk_almost_full"}, {"last_sent_at", "2026-03-03T04:00:00Z"},
                                               {"send_count", 3}, {"suppressed_count", 5}, {"last_subject", "Disk"}}}));
  // The sample carries the real time of the run, in the row and in its data alike, while the runs
  // and the alert have fixed times. It is therefore never older than the test itself.
  const std::string now = toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  // The stopped container has no processor figure, so its line is drawn from a name and a state
  // alone.
  const Json sample = {{"collected_at", now},
                       {"docker", {{"containers", Json::array({Json{{"name", "db"}, {"state", "running"}, {"cpu_percent_host", 12.5}},
                                                               Json{{"name", "worker"}, {"state", "exited"}}})}}}};
  w.backend.insertServerRows(QStringLiteral("server_health_samples"),
                             Json::array({Json{{"collected_at", now}, {"data", sample}}}));
}

// The columns follow from each other: the mark takes 16, the time 108 and so the task starts at
// 124; its 76 put the summary at 200. In an alert the key takes 100, which puts the count at 224.
const std::vector<Figure> panelFigures = {
    {"three runs", [](auto &d) { return int(allNamed(d, "retentionRun").size()); }, 3},
    {"run's mark 16 wide", [](auto &d) { return widthInLine(d, "retentionRun", 0, 0); }, 16},
    {"run time 16 from the line's start", [](auto &d) { return leftInLine(d, "retentionRun", 0, 1); }, 16},
    {"run time column 108", [](auto &d) { return widthInLine(d, "retentionRun", 0, 1); }, 108},
    {"task 124 from the line's start", [](auto &d) { return leftInLine(d, "retentionRun", 0, 2); }, 124},
    {"task column 76", [](auto &d) { return widthInLine(d, "retentionRun", 0, 2); }, 76},
    {"summary 200 from the line's start", [](auto &d) { return leftInLine(d, "retentionRun", 0, 3); }, 200},
    {"consent run reads Consent, 3 / 2",
     [](auto &d) {
       // The 3 and the 2 are the two counts in the consent row's result, in that order.
       const auto *task = partOf(d, "retentionRun", 0, 2);
       const auto *summary = partOf(d, "retentionRun", 0, 3);
       return task && summary && task->text == QLatin1String("Consent") && summary->text == QLatin1String("3 / 2") ? 1 : 0;
     },
     1},
    {"a good run's mark a check in primary",
     [](auto &d) { return markIn(partOf(d, "retentionRun", 0, 0), "check_circle", "primary") ? 1 : 0; }, 1},
    {"a failed run's mark an error in the error colour",
     [](auto &d) { return markIn(partOf(d, "retentionRun", 1, 0), "error", "error") ? 1 : 0; }, 1},
    {"kept files after the numbers",
     [](auto &d) {
       // The three numbers are the notes, folders and attachments of the trash row; the 4 kept
       // files come from storageKept and follow the dot.
       const auto *summary = partOf(d, "retentionRun", 1, 3);
       return summary && summary->text == QStringLiteral("1 / 2 / 3 · 4 files kept (shared with a live note)") ? 1 : 0;
     },
     1},
    {"summary small and secondary",
     [](auto &d) { const auto *s = partOf(d, "retentionRun", 0, 3); return s && s->fontPixelSize < 12 && s->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"a run without a result reads —", [](auto &d) { const auto *s = partOf(d, "retentionRun", 2, 3); return s && s->text == QStringLiteral("—") ? 1 : 0; }, 1},
    {"another task's own name cut to its column",
     [](auto &d) { const auto *t = partOf(d, "retentionRun", 2, 2); return t && t->text.endsWith(QStringLiteral("…")) && t->geometry.width() == 76 ? 1 : 0; }, 1},
    {"alert's bell 16 wide", [](auto &d) { return widthInLine(d, "opsAlert", 0, 0); }, 16},
    {"alert's bell in the error colour",
     [](auto &d) { return markIn(partOf(d, "opsAlert", 0, 0), "notifications_active", "error") ? 1 : 0; }, 1},
    {"alert time 16 from the line's start", [](auto &d) { return leftInLine(d, "opsAlert", 0, 1); }, 16},
    {"alert time column 108", [](auto &d) { return widthInLine(d, "opsAlert", 0, 1); }, 108},
    {"alert key 124 from the line's start", [](auto &d) { return leftInLine(d, "opsAlert", 0, 2); }, 124},
    {"alert key column 100", [](auto &d) { return widthInLine(d, "opsAlert", 0, 2); }, 100},
    {"count 224 from the line's start", [](auto &d) { return leftInLine(d, "opsAlert", 0, 3); }, 224},
    {"count reads reported 8×, small and secondary",
     [](auto &d) {
       const auto *n = partOf(d, "opsAlert", 0, 3);
       return n && n->text == QStringLiteral("reported 8×") && n->fontPixelSize < 12 && n->ink.is("onSurfaceVariant") ? 1 : 0;
     },
     1},
    {"alert's parts aligned at the top",
     [](auto &d) {
       // Fewer than four parts gives -1 and not 0, so a missing part can be told from one that
       // lies too high or too low.
       const auto parts = partsOf(d, allNamed(d, "opsAlert").empty() ? nullptr : allNamed(d, "opsAlert").front());
       if (parts.size() < 4) return -1;
       for (const auto *p : parts)
         if (p->geometry.top() != parts.front()->geometry.top()) return 0;
       return 1;
     },
     1},
    {"card title 16 from the side and 12 from the top",
     [](auto &d) {
       // Two distances in one number, the side in the hundreds: 16 and 12 give 1612. A title moved
       // one pixel to the right gives 1712, one moved down gives 1613.
       const auto *card = d.named(QStringLiteral("opsAlerts"));
       const auto *title = d.withText(QStringLiteral("Alerts"));
       return card && title ? (title->geometry.left() - card->geometry.left()) * 100 + title->geometry.top() - card->geometry.top() : -1;
     },
     16 * 100 + 12},
};

const std::vector<Figure> containerFigures = {
    {"running container's dot 10 wide", [](auto &d) { return widthInLine(d, "healthContainer", 0, 0); }, 10},
    {"running container's dot a filled circle in green",
     [](auto &d) { const auto *m = partOf(d, "healthContainer", 0, 0); return m && m->iconName == QLatin1String("circle") && m->ink.name() == QLatin1String("#2e7d32") ? 1 : 0; }, 1},
    {"stopped container's dot 10 wide", [](auto &d) { return widthInLine(d, "healthContainer", 1, 0); }, 10},
    {"stopped container's dot an outlined circle in the error colour",
     [](auto &d) { return markIn(partOf(d, "healthContainer", 1, 0), "circle_outlined", "error") ? 1 : 0; }, 1},
};

TEST(ScreenSweepUsers, TheRetentionAndAlertLinesInBothThemes) {
  theme_looks::PaletteKeeper keep;
  // No other users are needed here; the rows for the panels go in before the start instead.
  AdminOnScreen a(0, serverRows);
  AdminWindow &s = *a.s;
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const QString look = lookName(brightness);
    SCOPED_TRACE(look.toStdString());
    applyLook(s, brightness);
    ServerHealthScreen *health = s.open<ServerHealthScreen>(QStringLiteral("serverHealth"));
    ASSERT_NE(health, nullptr);
    // The lines arrive after the screen itself has opened, so the test waits for the three runs
    // and for at least one alert before it measures.
    ASSERT_TRUE(settleUntil([&] {
      return health->findChildren<QWidget *>(QStringLiteral("retentionRun")).size() == 3 &&
             !health->findChildren<QWidget *>(QStringLiteral("opsAlert")).isEmpty();
    }));
    s.frame();
    widget_inspector::saveInspection(s.shell.get(), QStringLiteral("sweep_users_containers_") + look);
    // The containers are read with the page at its top, before the scroll below takes the view
    // down to the panels.
    expectFigures(WindowInspection(s.shell.get()), containerFigures);
    auto *body = health->findChild<QScrollArea *>(QStringLiteral("healthBody"));
    ASSERT_NE(body, nullptr);
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    s.frame();
    widget_inspector::saveInspection(s.shell.get(), QStringLiteral("sweep_users_panels_") + look);
    // Inspected afresh, since the scroll has moved the widgets and the earlier reading holds their
    // old places.
    expectFigures(WindowInspection(s.shell.get()), panelFigures);
    // Leaves the page, so that the next pass opens it anew in the other theme.
    s.back();
  }
}

}  // namespace screen_sweep_users_test
