/*
 * Pins down how database rows in JSON become typed records, and how folders are arranged into
 * trees. Row tests start from a minimal valid row, override single fields and check the resulting
 * default, conversion or RecordError. Tree tests skip JSON and build folders directly, because
 * just the id, name, parent, owner and workspace flag matter there. Together they draw the line
 * between input that is tolerated and input that is refused.
 */
#include <gtest/gtest.h>

#include "app/data/attachment.h"
#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/data/note_version.h"
#include "app/data/record_reading.h"
#include "app/data/share.h"
#include "app/data/shortcut.h"
#include "tests/support/qt_print.h"

namespace {

// Supplies the id and both timestamps; entries in extra replace or add keys, so a case can spoil
// one field while the rest of the row stays valid.
Json noteRow(Json extra = Json::object()) {
  Json row = {{"id", "n1"}, {"created_at", "2024-01-02T03:04:05Z"}, {"updated_at", "2024-01-02T03:04:06.5+01:00"}};
  for (auto &[k, v] : extra.items()) row[k] = v;
  return row;
}

Json folderRow(Json extra = Json::object()) {
  Json row = {{"id", "f1"}, {"created_at", "2024-01-02T03:04:05Z"}, {"updated_at", "2024-01-02T03:04:05Z"}};
  for (auto &[k, v] : extra.items()) row[k] = v;
  return row;
}

// Leaves the remaining fields at their defaults; tests that need an owner set it afterwards.
Folder folder(const char *id, const char *name, std::optional<QString> parent = std::nullopt, bool workspace = false) {
  Folder f;
  f.id = QLatin1String(id);
  f.name = QLatin1String(name);
  f.parentId = std::move(parent);
  f.agentWorkspace = workspace;
  return f;
}

}  // namespace

TEST(NoteMeta, ReadsRowWithDefaults) {
  const NoteMeta m = NoteMeta::fromJson(noteRow());
  EXPECT_EQ(m.id, "n1");
  EXPECT_FALSE(m.folderId);
  EXPECT_EQ(m.title, "");
  EXPECT_EQ(m.createdAt.toIso(), "2024-01-02T03:04:05.000Z");
  // The row says 03:04:06.5 at +01:00, so the time is shifted to UTC and printed with three
  // decimals.
  EXPECT_EQ(m.updatedAt.toIso(), "2024-01-02T02:04:06.500Z");
  EXPECT_FALSE(m.deletedAt);
  EXPECT_FALSE(m.hasAttachments);
  EXPECT_FALSE(m.locked);
  EXPECT_TRUE(m.tags.isEmpty());
  EXPECT_EQ(m.snippet, "");
}

TEST(NoteMeta, Snippet) {
  const QString s140(140, QLatin1Char('a'));
  // The limit is 140 characters, counted after trimming and after runs of whitespace shrink to one
  // space. In the last row 139 letters, one space and "x" make 141, so the "x" is cut and the
  // ellipsis follows the space that remains.
  const struct { QString search; QString want; } cases[] = {
      {s140 + "b", s140 + QChar(0x2026)},
      {s140, s140},
      {"  word \n", "word"},
      {QString(139, QLatin1Char('a')) + "  x", QString(139, QLatin1Char('a')) + " " + QChar(0x2026)},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(NoteMeta::fromJson(noteRow({{"search_text", toStd(c.search)}})).snippet, c.want);
    EXPECT_EQ(noteSnippet(c.search), c.want);
  }
}

TEST(NoteMeta, TagsAndLenientTimes) {
  // Tags that are not text are converted, so 1 becomes "1". An unreadable deleted_at counts as
  // absent, whereas the same mistake in created_at rejects the row. A date without a time means
  // midnight UTC.
  const NoteMeta m = NoteMeta::fromJson(
      noteRow({{"tags", Json::array({1, "a"})}, {"deleted_at", "not a date"}, {"ai_touched_at", "2024-02-02"}}));
  EXPECT_EQ(m.tags, QStringList({"1", "a"}));
  EXPECT_FALSE(m.deletedAt);
  ASSERT_TRUE(m.aiTouchedAt);
  EXPECT_EQ(m.aiTouchedAt->toIso(), "2024-02-02T00:00:00.000Z");
  EXPECT_TRUE(NoteMeta::fromJson(noteRow({{"tags", nullptr}})).tags.isEmpty());
}

TEST(Records, RejectMalformedRows) {
  // Wrong types are refused instead of converted: a locked flag of 1 is not taken as true, and a
  // text is not taken as a list with one tag.
  const std::pair<const char *, Json> badNotes[] = {
      {"missing id", Json{{"created_at", "2024-01-01"}, {"updated_at", "2024-01-01"}}},
      {"numeric id", noteRow({{"id", 5}})},
      {"created not a date", noteRow({{"created_at", "yesterday"}})},
      {"numeric title", noteRow({{"title", 3}})},
      {"flag as number", noteRow({{"locked", 1}})},
      {"tags as text", noteRow({{"tags", "a"}})},
  };
  for (const auto &[what, row] : badNotes) EXPECT_THROW(NoteMeta::fromJson(row), RecordError) << what;
  EXPECT_THROW(Share::fromJson(Json{{"id", "s"}, {"grantee_id", 4}}), RecordError);
  // A position has to be a whole JSON number, so both "1" and 1.5 fail; size_bytes also refuses
  // text but accepts fractions.
  EXPECT_THROW(Shortcut::fromJson(Json{{"id", "s"}, {"position", "1"}}), RecordError);
  EXPECT_THROW(Shortcut::fromJson(Json{{"id", "s"}, {"position", 1.5}}), RecordError);
  EXPECT_THROW(NoteVersion::fromJson(Json{{"id", "v"}, {"created_at", "2024-01-01"}}), RecordError);
  EXPECT_THROW(Attachment::fromJson(Json{{"id", "a"}, {"note_id", "n"}, {"storage_path", "p"}, {"size_bytes", "1"}}),
               RecordError);
  EXPECT_THROW(Folder::fromJson(folderRow({{"note_sort", 3}})), RecordError);
  EXPECT_THROW(NoteMeta::fromJson(Json::array()), RecordError);
}

TEST(Attachment, SizeBytes) {
  // Fractions are cut towards zero, so -3.9 gives -3 and not -4. Null gives 0, as does a missing
  // field further down.
  const std::pair<Json, int64_t> cases[] = {{12.7, 12}, {-3.9, -3}, {nullptr, 0}, {4096, 4096}};
  for (const auto &[size, want] : cases) {
    Json row = {{"id", "a"}, {"note_id", "n"}, {"storage_path", "u/h.png"}, {"size_bytes", size}};
    EXPECT_EQ(Attachment::fromJson(row).sizeBytes, want) << size.dump();
  }
  const Attachment a = Attachment::fromJson(Json{{"id", "a"}, {"note_id", "n"}, {"storage_path", "p"}});
  EXPECT_EQ(a.sizeBytes, 0);
  EXPECT_EQ(a.fileName, "");
  EXPECT_FALSE(a.hash);
}

TEST(Share, PermissionAndStatus) {
  // Just the exact spelling "edit" gives edit rights; "EDIT" and null fall back to the narrower
  // read permission.
  const std::pair<Json, SharePerm> cases[] = {
      {"edit", SharePerm::edit}, {"EDIT", SharePerm::read}, {"read", SharePerm::read}, {nullptr, SharePerm::read}};
  for (const auto &[perm, want] : cases)
    EXPECT_EQ(Share::fromJson(Json{{"id", "s"}, {"permission", perm}}).permission, want) << perm.dump();
  const Share s = Share::fromJson(Json{{"id", "s"}, {"grantee_id", "u2"}});
  EXPECT_EQ(s.status, "pending");
  EXPECT_EQ(s.invitedEmail, "");
  EXPECT_EQ(SharePerm(SharePerm::edit).toString(), "SharePerm.edit");
}

TEST(Folder, NoteSortReading) {
  // Unknown text, including a wrong capital, becomes updatedDesc, while null stays empty, so a
  // folder without a sort of its own can be told from one with an unrecognised value.
  const std::pair<Json, std::optional<NoteSort>> cases[] = {
      {"titleAsc", NoteSort::titleAsc}, {"foo", NoteSort::updatedDesc},
      {"TitleAsc", NoteSort::updatedDesc}, {nullptr, std::nullopt}};
  for (const auto &[sort, want] : cases) {
    const Folder f = Folder::fromJson(folderRow({{"note_sort", sort}}));
    EXPECT_EQ(f.noteSort.has_value(), want.has_value()) << sort.dump();
    if (want) {
      EXPECT_EQ(NoteSort::Value(*f.noteSort), NoteSort::Value(*want)) << sort.dump();
    }
  }
  EXPECT_EQ(NoteSort(NoteSort::createdAsc).toString(), "NoteSort.createdAsc");
  // Each sort value must survive being written by name and parsed back; parse alone would hide a
  // mismatch behind its fallback.
  for (NoteSort::Value v : NoteSort::values()) EXPECT_EQ(NoteSort::parse(NoteSort(v).name()), v);
}

TEST(NoteMeta, CopyWith) {
  NoteMeta m = NoteMeta::fromJson(noteRow({{"folder_id", "f"}, {"title", "t"}, {"deleted_at", "2024-01-01"}}));
  // An empty optional that is passed explicitly moves the note to the root. A field left out keeps
  // its value, as folderId does in renamed.
  const NoteMeta toRoot = m.copyWith({.folderId = std::optional<QString>()});
  EXPECT_FALSE(toRoot.folderId);
  // The deletion time is dropped although the call does not mention it; copyWith on a folder,
  // below, keeps it.
  EXPECT_FALSE(toRoot.deletedAt);
  const NoteMeta renamed = m.copyWith({.title = QStringLiteral("new")});
  EXPECT_EQ(renamed.folderId, QStringLiteral("f"));
  EXPECT_EQ(renamed.title, "new");
  EXPECT_EQ(renamed.createdAt, m.createdAt);

  Folder f = Folder::fromJson(folderRow({{"deleted_at", "2024-01-01"}, {"owner_id", "u"}}));
  const Folder sorted = f.copyWith(NoteSort::titleDesc);
  EXPECT_EQ(NoteSort::Value(*sorted.noteSort), NoteSort::titleDesc);
  EXPECT_EQ(sorted.deletedAt, f.deletedAt);
  EXPECT_EQ(sorted.ownerId, f.ownerId);
}

TEST(FolderTree, WorkspaceRoot) {
  // b hangs under a, which hangs under the workspace ws. x and y are each other's parent, so the
  // walk upwards has to notice the loop and end without a root.
  const QList<Folder> folders = {folder("ws", "W", std::nullopt, true), folder("a", "A", "ws"), folder("b", "B", "a"),
                                 folder("x", "X", "y"), folder("y", "Y", "x"), folder("plain", "P")};
  const std::pair<const char *, const char *> cases[] = {{"b", "ws"}, {"ws", "ws"}, {"x", nullptr}, {"plain", nullptr}};
  for (const auto &[start, want] : cases) {
    std::optional<Folder> from;
    for (const Folder &f : folders)
      if (f.id == QLatin1String(start)) from = f;
    const auto root = workspaceRootFor(from, folders);
    EXPECT_EQ(root ? root->id : QString(), want ? QString::fromLatin1(want) : QString()) << start;
    EXPECT_EQ(isInAgentWorkspace(from, folders), want != nullptr) << start;
  }
  // No starting folder means no workspace root.
  EXPECT_FALSE(workspaceRootFor(std::nullopt, folders));
}

TEST(FolderTree, OrderAndMissingParents) {
  // A folder whose parent is absent, like x, is shown as a root. p and q form a loop that no root
  // leads to, so neither appears in the tree.
  const QList<Folder> folders = {folder("b", "b"), folder("A", "A"), folder("c", "c", "A"), folder("x", "x", "gone"),
                                 folder("p", "p", "q"), folder("q", "q", "p")};
  const auto tree = orderedFolderTree(folders);
  QStringList got;
  // Depth and id are joined into one string, so "1c" means folder c one level below a root.
  for (const auto &e : tree) got << QStringLiteral("%1%2").arg(e.depth).arg(e.folder.id);
  EXPECT_EQ(got, QStringList({"0A", "1c", "0b", "0x"}));
}

TEST(FolderTree, ByOwner) {
  QList<Folder> folders = {folder("mine", "m"), folder("theirs", "t"), folder("child", "c", "theirs"),
                           folder("noowner", "n")};
  folders[0].ownerId = "me";
  folders[1].ownerId = "other";
  folders[2].ownerId = "me";  // lives under another owner's folder: starts its own tree
  const auto [own, others] = orderedFolderTreeByOwner(folders, QStringLiteral("me"));
  QStringList ownIds, otherIds;
  for (const auto &e : own) ownIds << QStringLiteral("%1%2").arg(e.depth).arg(e.folder.id);
  for (const auto &e : others) otherIds << QStringLiteral("%1%2").arg(e.depth).arg(e.folder.id);
  // A folder without an owner counts as one's own. The promoted child comes after the real roots,
  // although its name "c" sorts before "m" and "n".
  EXPECT_EQ(ownIds, QStringList({"0mine", "0noowner", "0child"}));
  EXPECT_EQ(otherIds, QStringList({"0theirs"}));
  // Without a user there is nothing to split on: all four folders land in the first list, whoever
  // owns them.
  const auto [all, none] = orderedFolderTreeByOwner(folders, std::nullopt);
  EXPECT_EQ(all.size(), 4);
  EXPECT_TRUE(none.isEmpty());
}
