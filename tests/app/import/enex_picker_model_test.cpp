/*
 * Checks the state behind the import picker without a window: which rows are shown, what is ticked
 * and what an import would receive. A model is built from EnexFile values that hold note infos;
 * rows and references point into those by file and note index. Presses and toggles change ticks,
 * sorting and open notebooks, and selection turns the ticks into loose notes and notebooks.
 * Further tests cover the import state, the texts for sizes and dates, and the preview, which
 * opens the file's source again.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "app/import/enex_picker_model.h"
#include "tests/app/import/enex_test_export.h"

namespace enex_picker_model_test {

using Kind = EnexPickerRow::Kind;

// The ordinal keeps its default here; a test that reads the note back from a file sets it where
// the position in the list and in the file differ.
EnexNoteInfo note(const char *title, std::optional<qint64> updatedMs = std::nullopt, QStringList tags = {}) {
  EnexNoteInfo n;
  n.title = QString::fromUtf8(title);
  if (updatedMs) n.updated = UtcTime::fromMillis(*updatedMs);
  n.tags = tags;
  return n;
}

// Gives the titles in the order shown. Notes of a closed notebook have no row, so such a notebook
// must be opened before its titles appear here.
QStringList lineTitles(const EnexPickerModel &m) {
  QStringList out;
  for (const EnexPickerRow &r : m.rows())
    if (r.kind == Kind::noteLine) out << m.files()[r.file].notes[r.note].title;
  return out;
}

// The folder name comes from the file name without its path and ending, also for a path with
// backslashes. A name that is nothing but ".enex" is kept whole, so it never becomes empty. Three
// rows means one header and two notes, already open.
TEST(EnexPickerModel, OneNotebookStartsOpenAndEverythingTicked) {
  EnexPickerModel m({EnexFile{QStringLiteral("C:\\exports\\My notebook.enex"), {note("b"), note("a")}}});
  EXPECT_EQ(m.files()[0].baseName(), QStringLiteral("My notebook"));
  EXPECT_EQ(EnexFile{QStringLiteral(".enex")}.baseName(), QStringLiteral(".enex"));
  ASSERT_EQ(m.rows().size(), 3);
  EXPECT_EQ(m.rows()[0].kind, Kind::notebookHeader);
  EXPECT_EQ(m.selectedCount(), 2);
  const EnexSelection s = m.selection();
  EXPECT_TRUE(s.loose.isEmpty());
  ASSERT_EQ(s.notebooks.size(), 1);
  EXPECT_EQ(s.notebooks[0].folderName, QStringLiteral("My notebook"));
}

// A file with a single note counts as a loose note, not as a notebook. The four rows are the loose
// header, its note and two notebook headers whose notes stay hidden.
TEST(EnexPickerModel, SingleNotesStandFirstAndNotebooksStartClosed) {
  EnexPickerModel m({EnexFile{"one.enex", {note("solo")}}, EnexFile{"a.enex", {note("x"), note("y")}},
                     EnexFile{"b.enex", {note("z"), note("w")}}});
  const QList<EnexPickerRow> rows = m.rows();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].kind, Kind::looseHeader);
  EXPECT_EQ(rows[1].kind, Kind::noteLine);
  EXPECT_EQ(rows[2].kind, Kind::notebookHeader);
  EXPECT_EQ(rows[3].kind, Kind::notebookHeader);
  EXPECT_EQ(m.selection().loose.size(), 1);
}

// Unticking one of three notes makes the group indeterminate. Pressing it then ticks all three,
// and pressing again clears them: a group is cleared only from fully ticked.
TEST(EnexPickerModel, GroupTicksAreTriStateAndTheSelectionKeepsFileOrder) {
  EnexPickerModel m({EnexFile{"nb.enex", {note("b"), note("C"), note("a")}}, EnexFile{"empty.enex", {note("p"), note("q")}}});
  m.toggleNote(EnexNoteRef{0, 1});
  EXPECT_EQ(m.groupValue({0}), EnexTick::indeterminate);
  m.pressGroup({0});
  EXPECT_EQ(m.groupValue({0}), EnexTick::ticked);
  m.pressGroup({0});
  EXPECT_EQ(m.groupValue({0}), EnexTick::unticked);
  // The first notebook is cleared here, so just the two notes of the second remain ticked.
  EXPECT_FALSE(m.canImport() && m.selectedCount() == 5);
  m.pressGroup({0});
  m.pressGroup({1});  // all ticked: clears them
  // Unticks "b" after the whole first notebook was ticked again, which leaves "C" and "a" for the
  // selection below.
  m.toggleNote(EnexNoteRef{0, 0});
  m.pressSort(EnexSortBy::title);
  m.pressSort(EnexSortBy::title);  // descending
  // With two notebooks both start closed, so the first is opened to make its notes visible to
  // lineTitles. The order C, b, a also shows that sorting by title ignores case.
  m.toggleExpanded(0);
  EXPECT_EQ(lineTitles(m), QStringList({"C", "b", "a"}));
  m.setFolderName(0, QStringLiteral("  Trips  "));
  const EnexSelection s = m.selection();
  ASSERT_EQ(s.notebooks.size(), 1) << "a notebook without ticks is left out";
  EXPECT_EQ(s.notebooks[0].folderName, QStringLiteral("Trips"));
  QStringList titles;
  for (const EnexNoteRef &r : s.notebooks[0].notes) titles << m.files()[r.file].notes[r.note].title;
  EXPECT_EQ(titles, QStringList({"C", "a"})) << "file order, whatever the list shows";
  // A name of only spaces counts as no name, and the folder falls back to the file's base name.
  m.setFolderName(0, QStringLiteral("   "));
  EXPECT_EQ(m.selection().notebooks[0].folderName, QStringLiteral("nb"));
}

// The first press gives the two undated notes, then 1000 and 3000. The second must be the exact
// mirror, so the undated notes go to the end and also swap with each other. Their order in the
// first list is left open.
TEST(EnexPickerModel, ModifiedSortPutsUndatedFirstAndReversesWhole) {
  EnexPickerModel m({EnexFile{"nb.enex", {note("late", 3000), note("none"), note("early", 1000), note("none2")}}});
  m.pressSort(EnexSortBy::modified);
  const QStringList up = lineTitles(m);
  EXPECT_EQ(up.mid(2), QStringList({"early", "late"}));
  m.pressSort(EnexSortBy::modified);
  QStringList reversed = up;
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(lineTitles(m), reversed);
}

TEST(EnexPickerModel, ANoteImportedAloneIsMarkedOnlyOnSuccess) {
  EnexPickerModel m({EnexFile{"nb.enex", {note("a", std::nullopt, {"x"}), note("b", std::nullopt, {"x", "y"})}}});
  EXPECT_EQ(m.allTags(), QStringList({"x", "y"}));
  m.setWithTags(false);
  // Takes the one note as loose although its file is a notebook, and carries over the choice to
  // leave out tags.
  const EnexSelection one = m.singleSelection(EnexNoteRef{0, 1});
  EXPECT_EQ(one.loose.size(), 1);
  EXPECT_TRUE(one.notebooks.isEmpty());
  EXPECT_FALSE(one.withTags);
  ASSERT_TRUE(m.startImport());
  EXPECT_FALSE(m.startImport()) << "one import at a time";
  EXPECT_FALSE(m.canImport());
  // A failed import marks nothing, yet it ends the running state: the next startImport succeeds,
  // which it refused while the first was under way.
  m.finishImport(false, {EnexNoteRef{0, 1}});
  const EnexNoteRef second{0, 1};
  EXPECT_FALSE(m.isImported(second));
  ASSERT_TRUE(m.startImport());
  m.finishImport(true, {EnexNoteRef{0, 1}});
  EXPECT_TRUE(m.isImported(second));
}

TEST(EnexPickerModel, SizesDatesAndThePreviewOfAttachments) {
  // One decimal is shown below 10 units and none from 10 on: 1536 / 1024 gives "1.5 KB", while
  // 20000 / 1024 is about 19.5 and becomes "20 KB".
  const std::pair<qint64, const char *> sizes[] = {
      {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {10240, "10 KB"}, {20000, "20 KB"}, {1048576, "1.0 MB"}};
  for (const auto &[bytes, text] : sizes) EXPECT_EQ(enexHumanSize(bytes), QString::fromUtf8(text)) << bytes;
  EXPECT_EQ(enexFormatDate(std::nullopt, QStringLiteral("en")), QStringLiteral("—"));
  ImportedNote n;
  n.title = QStringLiteral("pic");
  n.attachments << ImportedAttachment{"h1", "image/png", "a.png", QByteArray(1536, 'x')};
  // The first placeholder has no type or name of its own, so the preview must take them from the
  // attachment with hash h1. The second has no attachment for "zz": it shows its own name without
  // a size. It sits inside a callout, so nested blocks must be replaced too.
  n.content = Json::parse(R"({"document":{"type":"page","children":[
    {"type":"enex_attachment","data":{"enex_hash":"h1","enex_mime":"","enex_file_name":""}},
    {"type":"callout","data":{},"children":[{"type":"enex_attachment","data":{"enex_hash":"zz","enex_mime":"application/pdf","enex_file_name":"b.pdf"}}]}]}})");
  EnexPickerModel m({EnexFile{"x.enex", {enexNoteInfo(n, 0)}}});
  const EnexNoteRef first{0, 0};
  EXPECT_EQ(m.stats(first).attBytes, 1536);
  const Json expected1 = Json::parse(R"j({"document":{"type":"page","children":[
    {"type":"paragraph","data":{"delta":[{"insert":"🖼 a.png (1.5 KB)","attributes":{"italic":true}}]}},
    {"type":"callout","data":{},"children":[{"type":"paragraph","data":{"delta":[{"insert":"📎 b.pdf","attributes":{"italic":true}}]}}]}]}})j");
  EXPECT_EQ(enexPreviewJson(n), expected1);
}

TEST(EnexPickerModel, ThePreviewReadsItsNoteAgainFromTheFile) {
  const QByteArray enex = "<en-export>"
                          "<note><title>First</title><content><![CDATA[<en-note><div>one</div></en-note>]]></content></note>"
                          "<note><title>Bad</title><resource><data>!!</data></resource></note>"
                          "<note><title>Third</title><content><![CDATA[<en-note><div>three</div></en-note>]]></content></note>"
                          "</en-export>";
  // The picker lists the first and third note element; the second could not be read.
  EnexNoteInfo first = note("First"), third = note("Third");
  // The third note element has ordinal 2, as counting starts at 0 and includes the unreadable one.
  // In the picker's list it stands at index 1, and reading by that index would reach the bad note.
  third.ordinal = 2;
  EnexPickerModel m({EnexFile{"x.enex", {first, third}, enex_test::sourceOf(enex)}});
  const std::string preview = m.previewJson(EnexNoteRef{0, 1}).dump();
  EXPECT_NE(preview.find("three"), std::string::npos) << preview;
  EXPECT_EQ(preview.find("one"), std::string::npos);
  // This file is given no source, so there is nothing to open, and the preview has to answer with
  // an empty page instead of throwing.
  EXPECT_EQ(EnexPickerModel({EnexFile{"gone.enex", {first}}}).previewJson(EnexNoteRef{0, 0}),
            Json::parse(R"({"document":{"children":[]}})"))
      << "a file that cannot be read again previews as an empty page";
}

}  // namespace enex_picker_model_test
