// The tags of a note someone shared, in the home window: read-only, they show without a way to
// change them; shared for editing, a removed or added tag reaches the owner's note. Either way the
// note offers no lock, which is the owner's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "app/shell/note_tags_bar.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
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
    // Nor do the editor's buttons offer an emoji, an attachment, an undo or a redo the page would
    // refuse.
    for (const char *name : {"insertEmoji", "attachFile", "undo", "redo"}) {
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

// The labels of the popup menu that the next click opens, read inside the menu's own loop; the
// entry `choose` is clicked (the menu is closed when it has none).
struct PopupMenuReader {
  QString choose;
  QStringList labels;
  bool opened = false;
  QTimer poll;
  explicit PopupMenuReader(QString entry) : choose(std::move(entry)) {
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu) return;
      poll.stop();
      opened = true;
      QAction *chosen = nullptr;
      for (QAction *a : menu->actions()) {
        if (a->isSeparator()) continue;
        labels << a->text();
        if (a->text() == choose) chosen = a;
      }
      if (chosen) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
      else menu->close();
    });
    poll.start();
  }
};

// In a note shared for reading, the block handle offers what it can do, the copy of the block's
// text, and nothing that would change the note; its pull moves nothing. Shared for editing, it
// offers the rest too.
TEST(HomeWindowSharedNoteTags, TheBlockHandleOfAReadOnlyNoteOffersOnlyTheCopy) {
  struct Case {
    const char *permission;
    QStringList entries;
    const char *tip;
  };
  const Case cases[] = {
      {"read", {QStringLiteral("Copy text")}, "Actions"},
      {"edit", {QStringLiteral("Copy text"), QStringLiteral("Move down"), QStringLiteral("Duplicate"), QStringLiteral("Delete")},
       "Drag to move · click for actions"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.permission);
    AppWorld w;
    const QString bob = w.backend.createUser(QStringLiteral("bob@example.nl"), QStringLiteral("secret-pass"));
    const QString ann = w.signIn();
    Json note = Json::object();
    note["title"] = "Bob's plan";
    note["content"] = Json::parse(R"({"document":{"type":"page","children":[
      {"type":"paragraph","data":{"delta":[{"insert":"first of bob"}]}},
      {"type":"paragraph","data":{"delta":[{"insert":"second of bob"}]}}]}})");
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
    s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == noteId && s.activePage(); });
    EditorPage *page = s.activePage();
    EditorState &state = *page->editorState();
    ASSERT_TRUE(settleUntil([&] { return state.document().root()->children().size() >= 2; }));
    s.frame();
    page->editor()->viewport()->grab();
    BlockView *first = state.renderer()->viewRegistry().viewOf(*state.getNodeAtPath(Path{0}));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->actionWrapper(), nullptr);
    QWidget *viewport = page->editor()->viewport();
    const QPoint handle = (first->actionWrapper()->globalRect().topLeft() + QPointF(27, 11)).toPoint();
    const std::string before = state.document().toJsonText();

    // The handle's pull, as a person drags a block to below the second one.
    auto pointer = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
      const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
      QApplication::sendEvent(viewport, &event);
      s.frame();
    };
    const QRectF second = state.renderer()->viewRegistry().viewOf(*state.getNodeAtPath(Path{1}))->globalRect();
    const QPointF below(second.left() + 60, second.bottom() - 3);
    pointer(QEvent::MouseMove, handle, Qt::NoButton);
    pointer(QEvent::MouseButtonPress, handle, Qt::LeftButton);
    pointer(QEvent::MouseMove, handle + QPoint(0, 10), Qt::LeftButton);
    pointer(QEvent::MouseMove, below, Qt::LeftButton);
    pointer(QEvent::MouseButtonRelease, below, Qt::NoButton);
    if (QString::fromLatin1(c.permission) == QLatin1String("read")) {
      EXPECT_EQ(state.document().toJsonText(), before) << "a block moved in a note shared for reading";
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a pull opened the menu";
    } else {
      // The pull moved the block; put it back for the menu below.
      EXPECT_NE(state.document().toJsonText(), before);
      state.undoManager().undo();
      s.frame();
      page->editor()->viewport()->grab();
    }

    // A click on the handle opens the block menu; its copy puts the block's text on the clipboard.
    QGuiApplication::clipboard()->clear();
    PopupMenuReader reader(QStringLiteral("Copy text"));
    const QPoint again = (state.renderer()->viewRegistry().viewOf(*state.getNodeAtPath(Path{0}))->actionWrapper()->globalRect().topLeft() +
                          QPointF(27, 11)).toPoint();
    pointer(QEvent::MouseMove, again, Qt::NoButton);
    // Resting on it, the handle says what it offers.
    QHelpEvent rest(QEvent::ToolTip, again, viewport->mapToGlobal(again));
    QApplication::sendEvent(viewport, &rest);
    EXPECT_EQ(QToolTip::text().toStdString(), c.tip);
    QToolTip::hideText();
    pointer(QEvent::MouseButtonPress, again, Qt::LeftButton);
    pointer(QEvent::MouseButtonRelease, again, Qt::NoButton);
    ASSERT_TRUE(settleUntil([&] { return reader.opened; }));
    EXPECT_EQ(reader.labels, c.entries);
    EXPECT_TRUE(settleUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("first of bob"); }));
    EXPECT_EQ(state.document().toJsonText(), before);
  }
}

}  // namespace shared_note_tags_test
