// The note list and "Recently opened" follow what the open note stores, as a person sees it in the
// home window: a new note's title and first words show as soon as they are saved, whether or not a
// sync runs; a note made from a template or as a copy shows its first words at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/l10n/localization_scope.h"
#include "app/data/local_notes_repository.h"
#include "app/note_actions/templates_panel.h"
#include "app/note_session/note_session.h"
#include "app/shell/note_title_field.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/shell/shell_state.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"

namespace note_list_follows_save_test {

using shell_on_screen::ShellOnScreen;

struct Home {
  AppWorld w;
  std::unique_ptr<ShellOnScreen> s;
  Home() {
    const QString ann = w.signIn();
    w.start();
    s = std::make_unique<ShellOnScreen>(w, ann, QSize(1400, 900));
    new LocalizationScope(LocaleId(QStringLiteral("en")), s->shell.get());
    s->frame();
  }
  ShellController &ctl() const { return s->controller(); }
  NoteListView *list() const { return s->shell->findChild<NoteListView *>(); }
  // What the list's row of the note shows: its title line and its first words.
  std::pair<QString, QString> row(const QString &noteId) const {
    NoteListModel *model = list()->model();
    const int r = model->rowOfNote(noteId);
    if (r < 0) return {};
    return {model->index(r, 0).data(Qt::DisplayRole).toString(), model->noteAt(r)->snippet};
  }
  // The titles the sidebar's "Recently opened" rows show.
  QStringList recentTitles() const {
    QStringList titles;
    auto *sidebar = s->shell->findChild<SidebarView *>();
    QWidget *body = sidebar ? sidebar->sectionBody(QStringLiteral("recent")) : nullptr;
    if (body)
      for (QLabel *label : body->findChildren<QLabel *>())
        if (!label->text().isEmpty()) titles << label->text();
    return titles;
  }
  // Lets `ms` pass on the clock in steps, the store answering in between.
  void pass(int ms) {
    for (int done = 0; done < ms; done += 100) {
      w.clock.advance(100);
      s->frame();
      shell_on_screen::settleUntil([] { return true; });
    }
  }
};

TEST(HomeWindowNoteListFollowsSaves, ANewNotesTitleAndFirstWordsReachTheListAndTheRecentListOnceSaved) {
  Home h;
  // No sync can tell the window anything: the lists have only the saves to go by.
  h.w.backend.setRefuseConnections(true);
  QToolButton *newNote = nullptr;
  for (QToolButton *b : h.list()->findChildren<QToolButton *>())
    if (b->property("iconName").toString() == QLatin1String("note_add") && b->isVisible()) newNote = b;
  ASSERT_NE(newNote, nullptr);
  QTest::mouseClick(newNote, Qt::LeftButton);
  h.s->settle([&] { return h.ctl().session() != nullptr; });
  ASSERT_NE(h.ctl().session(), nullptr);
  const QString id = h.ctl().session()->meta().id;
  h.s->settle([&] { return h.row(id).first == QStringLiteral("Untitled"); });

  // The first words, then the title, as a person may write them: the text is stored 1500 ms after
  // its last key, while the title still waits for its own 700 ms.
  h.s->type(QStringLiteral("Fjords and ferries"));
  h.pass(1400);
  NoteTitleField *title = h.s->shell->editorPane()->titleField();
  title->setFocus();
  title->selectAll();  // over the stored "Untitled"
  QTest::keyClicks(title, QStringLiteral("Trip to Oslo"));
  h.pass(200);
  h.s->settle([&] { return h.ctl().session()->status() == SaveStatus::saved; });
  h.s->settle([&] { return h.row(id).second == QStringLiteral("Fjords and ferries"); });
  EXPECT_EQ(h.row(id), std::make_pair(QStringLiteral("Trip to Oslo"), QStringLiteral("Fjords and ferries")))
      << "the list read again after the save keeps the title typed meanwhile";
  // Then the title is stored, and the recent list names the note by it.
  h.pass(700);
  h.s->settle([&] { return h.recentTitles().contains(QStringLiteral("Trip to Oslo")); });
  EXPECT_TRUE(h.recentTitles().contains(QStringLiteral("Trip to Oslo"))) << h.recentTitles().join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(h.recentTitles().contains(QStringLiteral("Untitled")));
  EXPECT_EQ(h.row(id), std::make_pair(QStringLiteral("Trip to Oslo"), QStringLiteral("Fjords and ferries")));
  h.s->shoot(QStringLiteral("note_list_follows_save"));
  h.w.backend.setRefuseConnections(false);
}

// A note made from a template (its row menu's "Use as base") or as a copy (the note menu's
// "Duplicate") shows its first words in the list at once, without being edited.
TEST(HomeWindowNoteListFollowsSaves, ANoteFromATemplateOrACopyShowsItsFirstWords) {
  for (const char *way : {"template", "duplicate"}) {
    SCOPED_TRACE(way);
    Home h;
    const Json content = Json::parse(R"({"document":{"type":"page","children":[
        {"type":"paragraph","data":{"delta":[{"insert":"Packed on {{date}}"}]}}]}})");
    auto *localRepo = dynamic_cast<LocalNotesRepository *>(h.ctl().repo().notes().get());
    ASSERT_NE(localRepo, nullptr);
    QString made;
    const QDateTime now = h.w.clock.now().toDateTime().toLocalTime();
    const QString expected = QStringLiteral("Packed on ") + now.toString(QStringLiteral("dd-MM-yyyy"));
    if (QString::fromLatin1(way) == QLatin1String("template")) {
      const NoteMeta daily = await(localRepo->createTemplate(content, QStringLiteral("Packing list")));
      h.ctl().columns().sidebar().setMiddleMode(MiddleMode::templates);
      await(h.ctl().refreshSidebar());
      h.s->frame();
      auto *panel = h.s->shell->findChild<TemplatesPanel *>();
      ASSERT_NE(panel, nullptr);
      auto *rows = panel->findChild<QListView *>(QStringLiteral("templatesList"));
      ASSERT_NE(rows, nullptr);
      const QRect row = rows->visualRect(rows->model()->index(0, 0));
      QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
      QMenu *menu = nullptr;
      h.s->settle([&] { return (menu = panel->findChild<QMenu *>(QStringLiteral("templateRowMenu"))) != nullptr; });
      ASSERT_NE(menu, nullptr);
      for (QAction *a : menu->actions())
        if (a->data().toString() == QLatin1String("use")) a->trigger();
      QDialog *target = nullptr;
      h.s->settle([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
          if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && d->findChild<QComboBox *>()) target = d;
        return target != nullptr;
      });
      ASSERT_NE(target, nullptr);
      target->accept();
      h.s->settle([&] { return h.ctl().session() && h.ctl().session()->meta().id != daily.id; });
      made = h.ctl().session()->meta().id;
    } else {
      const NoteMeta plan = await(h.ctl().repo().createNote(std::nullopt, QStringLiteral("Packing list")));
      await(localRepo->updateNote(plan.id, content, std::nullopt, QStringLiteral("Packed on {{date}}")));
      await(h.ctl().loadNotes(std::nullopt));
      h.s->frame();
      QAction *duplicate = h.s->noteMenuEntry(plan.id, QStringLiteral("duplicate"));
      ASSERT_NE(duplicate, nullptr);
      duplicate->trigger();
      h.s->settle([&] { return h.ctl().session() && h.ctl().session()->meta().id != plan.id; });
      made = h.ctl().session()->meta().id;
    }
    ASSERT_FALSE(made.isEmpty());
    h.s->settle([&] { return !h.row(made).first.isEmpty(); });
    const QString words = QString::fromLatin1(way) == QLatin1String("template") ? expected : QStringLiteral("Packed on {{date}}");
    EXPECT_EQ(h.row(made).second, words);
    h.s->shoot(QStringLiteral("note_list_from_") + QString::fromLatin1(way));
  }
}

}  // namespace note_list_follows_save_test
