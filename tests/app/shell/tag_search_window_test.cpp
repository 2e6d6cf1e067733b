// A tag on more notes than the note list takes in its first rows, searched in the home window as a
// person does: "#" and the start of the tag typed into the search field with Enter, or the tag's
// chip in the sidebar clicked. The list ends up holding every tagged note, newest first, and the
// End key brings the oldest one into view.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QUuid>

#include "app/data/local_notes_repository.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/shell/shell_state.h"
#include "app/shell/sidebar/tag_chips.h"
#include "tests/app/shell/shell_on_screen.h"

namespace tag_search_window_test {

using shell_on_screen::ShellOnScreen;

// Notes tagged "harbour", every third of them "quay" as well, each changed a second after the one
// before; two notes tagged otherwise, one of them the newest of all.
constexpr int harbourNotes = 250;

struct Home {
  AppWorld w;
  std::unique_ptr<ShellOnScreen> s;
  // The ids of the "harbour" notes and of those also tagged "quay", newest first.
  QStringList harbour, quay;

  Home() {
    const QString ann = w.signIn();
    w.start();
    s = std::make_unique<ShellOnScreen>(w, ann, QSize(1400, 900));
    new LocalizationScope(LocaleId(QStringLiteral("en")), s->shell.get());
    auto *local = dynamic_cast<LocalNotesRepository *>(ctl().repo().notes().get());
    EXPECT_NE(local, nullptr);
    if (!local) return;
    const UtcTime base = w.clock.now().addMillis(-1'000'000);
    QList<ImportedNoteDraft> drafts;
    const auto draft = [&](const QString &title, QStringList tags, int second) {
      ImportedNoteDraft d;
      d.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      d.content = Json::object();
      d.title = title;
      d.options.tags = std::move(tags);
      d.options.createdAt = base.addMillis(second * 1000LL);
      d.options.updatedAt = base.addMillis(second * 1000LL);
      drafts.append(d);
      return d.id;
    };
    draft(QStringLiteral("Groceries"), {QStringLiteral("home")}, 0);
    for (int i = 0; i < harbourNotes; ++i) {
      QStringList tags{QStringLiteral("harbour")};
      if (i % 3 == 0) tags << QStringLiteral("quay");
      const QString id = draft(QStringLiteral("Harbour log %1").arg(i), tags, i + 1);
      harbour.prepend(id);
      if (i % 3 == 0) quay.prepend(id);
    }
    draft(QStringLiteral("Garden"), {QStringLiteral("home")}, harbourNotes + 1);
    await(local->createImportedNotes(drafts));
    await(ctl().refreshSidebar());
    s->frame();
  }
  ShellController &ctl() const { return s->controller(); }
  NoteListView *list() const { return s->shell->findChild<NoteListView *>(); }
  // The notes the list holds, in its order.
  QStringList listed() const {
    QStringList ids;
    NoteListModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row)
      if (const NoteMeta *n = model->noteAt(row)) ids << n->id;
    return ids;
  }
  void searchInField(const QString &text) {
    QLineEdit *field = s->shell->searchField();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }
  void clickTagChip() {
    auto *chips = s->shell->findChild<TagChips *>();
    ASSERT_NE(chips, nullptr);
    ASSERT_TRUE(chips->isVisible());
    // The first chip ("#harbour", the tags sorted) starts 16 pixels in, on the top line.
    QTest::mouseClick(chips, Qt::LeftButton, {}, QPoint(24, chips->fontMetrics().height() / 2 + 4));
  }
};

TEST(HomeWindowTagSearch, ATagOnMoreNotesThanTheFirstRowsListsThemAllAndTheEndKeyReachesTheOldest) {
  struct Way {
    const char *name;
    std::function<void(Home &)> search;
    QStringList Home::*expected;
  };
  const Way ways[] = {
      {"typed", [](Home &h) { h.searchInField(QStringLiteral("#harb")); }, &Home::harbour},
      {"sidebar chip", [](Home &h) { h.clickTagChip(); }, &Home::harbour},
      // Two pieces combine with AND: the notes of the first rows that lack the second are left out.
      {"two pieces", [](Home &h) { h.searchInField(QStringLiteral("#harb #qu")); }, &Home::quay},
  };
  Home h;
  ASSERT_GT(h.harbour.size(), ShellController::tagSearchFirstRows);
  ASSERT_GT(h.quay.size(), ShellController::tagSearchFirstRows / 3);
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    const QStringList &expected = h.*way.expected;
    way.search(h);
    h.s->settle([&] { return h.list()->model()->searching() && h.listed().size() == expected.size(); });
    h.s->frame();
    EXPECT_EQ(h.listed().join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')))
        << h.listed().size() << " listed for " << h.s->shell->searchField()->text().toStdString();

    QListView *view = h.list()->listView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    h.s->frame();
    const int lastRow = h.list()->model()->rowOfNote(expected.last());
    ASSERT_GE(lastRow, 0);
    EXPECT_EQ(view->currentIndex().row(), lastRow);
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(h.list()->model()->index(lastRow))))
        << "the oldest note is scrolled into view";
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    h.s->shoot(QStringLiteral("tag_search_") + QString::fromLatin1(way.name).replace(QLatin1Char(' '), QLatin1Char('_')));

    // Back to the folder panel for the next way.
    QTest::mouseClick(h.s->shell->searchField(), Qt::LeftButton);
    h.s->shell->searchField()->clear();
    h.s->settle([&] { return !h.list()->model()->searching(); });
  }
}

}  // namespace tag_search_window_test
