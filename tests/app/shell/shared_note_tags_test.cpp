// The tags of a note someone shared, in the home window: read-only, they show without a way to
// change them; shared for editing, a removed or added tag reaches the owner's note. Either way the
// note offers no lock, which is the owner's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/shell/editor_pane.h"
#include "app/shell/note_tags_bar.h"
#include "tests/app/shell/shell_on_screen.h"

namespace shared_note_tags_test {

using shell_on_screen::ShellOnScreen;

// The tags of Bob's note as the server holds them.
QStringList serverTags(AppWorld &w, const QString &bob, const QString &noteId) {
  const Json rows = w.backend.requestAs(bob, "GET", QStringLiteral("notes?select=tags&id=eq.") + noteId).second;
  QStringList tags;
  if (rows.is_array() && !rows.empty() && rows[0]["tags"].is_array())
    for (const Json &t : rows[0]["tags"]) tags << fromStd(t.get<std::string>());
  return tags;
}

QToolButton *removeButtonOf(NoteTagsBar *bar, const QString &tag) {
  for (QWidget *chip : bar->findChildren<QWidget *>(QStringLiteral("tagChip")))
    if (chip->isVisibleTo(bar) && chip->property("tag").toString() == tag)
      return chip->findChild<QToolButton *>(QStringLiteral("removeTag"));
  return nullptr;
}

TEST(HomeWindowSharedNoteTags, AReadOnlyNoteOffersNoChangeAndAnEditableOneStoresItWithTheOwner) {
  struct Case {
    const char *permission;
    bool changeable;
  };
  for (const Case c : {Case{"read", false}, Case{"edit", true}}) {
    SCOPED_TRACE(c.permission);
    AppWorld w;
    const QString bob = w.backend.createUser(QStringLiteral("bob@example.nl"), QStringLiteral("secret-pass"));
    const QString ann = w.signIn();
    Json note = Json::object();
    note["title"] = "Bob's plan";
    note["tags"] = Json::array({"garden", "spring"});
    note["content"] = Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"from bob"}]}}]}})");
    const QString noteId = fromStd(w.backend.insertAs(bob, QStringLiteral("notes"), note)[0]["id"].get<std::string>());
    Json share = Json::object();
    share["note_id"] = toStd(noteId);
    share["invited_email"] = "ann@example.nl";
    share["permission"] = c.permission;
    const Json offered = w.backend.insertAs(bob, QStringLiteral("shares"), share);
    w.backend.updateAs(ann, QStringLiteral("shares"), QStringLiteral("id=eq.") + fromStd(offered[0]["id"].get<std::string>()),
                       Json{{"grantee_id", toStd(ann)}, {"status", "accepted"}});
    w.start();
    ShellOnScreen s(w, ann, QSize(1400, 900));
    ShellController &ctl = s.controller();
    s.settle([&] { return ctl.state().sharedNotes.contains(noteId); });
    s.frame();
    auto *row = s.shell->findChild<QWidget *>(QStringLiteral("sharedNote-") + noteId);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
    s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == noteId; });
    NoteTagsBar *bar = s.shell->editorPane()->tagsBar();
    ASSERT_NE(bar, nullptr);
    s.frame();
    EXPECT_EQ(bar->tags(), QStringList({QStringLiteral("garden"), QStringLiteral("spring")}));
    EXPECT_EQ(removeButtonOf(bar, QStringLiteral("garden")) != nullptr, c.changeable) << "a ✕ on the chip";
    EXPECT_EQ(bar->addChip()->isVisible(), c.changeable) << "the add chip";
    // Nor do the editor's buttons offer an emoji or an attachment the page would refuse.
    for (const char *name : {"insertEmoji", "attachFile"}) {
      auto *button = s.shell->findChild<QToolButton *>(QString::fromLatin1(name));
      ASSERT_NE(button, nullptr) << name;
      EXPECT_EQ(button->isVisible(), c.changeable) << name;
    }
    // Locking is Bob's, whatever the share allows: the lock is not offered.
    auto *lock = s.shell->findChild<QToolButton *>(QStringLiteral("lock"));
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->isVisible()) << "a lock on a shared note";
    s.shoot(QStringLiteral("shared_note_tags_") + QString::fromLatin1(c.permission));
    if (!c.changeable) {
      EXPECT_EQ(serverTags(w, bob, noteId), QStringList({QStringLiteral("garden"), QStringLiteral("spring")}));
      continue;
    }
    // Removed with its ✕, then one added with the chip, as a person does.
    QTest::mouseClick(removeButtonOf(bar, QStringLiteral("garden")), Qt::LeftButton);
    s.settle([&] { return serverTags(w, bob, noteId) == QStringList({QStringLiteral("spring")}); });
    QTest::mouseClick(bar->addChip(), Qt::LeftButton);
    QTest::keyClicks(bar->addField(), QStringLiteral("Seeds"));
    QTest::keyClick(bar->addField(), Qt::Key_Return);
    s.settle([&] { return serverTags(w, bob, noteId) == QStringList({QStringLiteral("spring"), QStringLiteral("seeds")}); });
    EXPECT_EQ(bar->tags(), QStringList({QStringLiteral("spring"), QStringLiteral("seeds")}));
    for (QLabel *label : s.shell->findChildren<QLabel *>(QStringLiteral("shellMessage")))
      EXPECT_FALSE(label->isVisible()) << "no failure shown: " << label->text().toStdString();
  }
}

}  // namespace shared_note_tags_test
