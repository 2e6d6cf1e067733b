/*
 * Runs EnexImportService against a FakeImportStore and checks both the returned ImportResult and
 * what the store was asked to do. A test seeds the store with existing notes, plans new ones as
 * pairs of target folder and note, and scripts the replies to duplicate questions in Answers; run
 * then awaits the whole import. The cases cover duplicate matching, numbering and moving,
 * remembered answers, cancelling, failures and batches. The last test compares an import with one
 * upload at a time to the same import with four.
 */
#include <gtest/gtest.h>

#include <deque>

#include "app/import/enex_import_service.h"
#include "tests/app/import/fake_import_store.h"
#include "tests/support/await_task.h"

namespace enex_import_service_test {

using import_test::FakeImportStore;

// Builds a page with one paragraph for each text and then the nodes of extra. With one text and
// one placeholder, the paragraph is child 0 and the placeholder child 1, which is the index the
// cancel test reads.
Json paragraphs(std::initializer_list<const char *> texts, Json extra = Json::array()) {
  Json children = Json::array();
  for (const char *t : texts)
    children.push_back(Json{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", t}}}}}}});
  for (Json &node : extra) children.push_back(node);
  return Json{{"document", {{"type", "page"}, {"children", children}}}};
}

ImportedNote note(const char *title, const char *text) {
  ImportedNote n;
  n.title = QString::fromUtf8(title);
  n.content = paragraphs({text});
  return n;
}

// The hash ties the attachment to its place in the text: a placeholder with the same hash must be
// in the note's content for an attachment block to appear there.
ImportedAttachment picture(const char *name, const char *hash) {
  return ImportedAttachment{QString::fromLatin1(hash), QStringLiteral("image/png"), QString::fromUtf8(name),
                            QByteArray("bytes-of-") + name};
}

// The width goes in as the integer 120, and the finished block is expected to carry it as 120.0.
Json placeholder(const char *hash) {
  return Json{{"type", "enex_attachment"}, {"data", {{"enex_hash", hash}, {"enex_width", 120}}}};
}

// Answers the duplicate questions from a script (skip when it runs out) and keeps them.
struct Answers {
  std::deque<DupChoice> script;
  QList<DuplicateNote> asked;
  // The returned callable points back at this object, so the Answers must outlive the import. The
  // question is recorded before the script is looked at, which is why asked also counts the
  // questions answered by the fallback skip.
  AskDuplicate ask() {
    return [this](DuplicateNote q) -> QCoro::Task<DupChoice> {
      asked.append(q);
      if (script.empty()) co_return DupChoice::skip;
      const DupChoice next = script.front();
      script.pop_front();
      co_return next;
    };
  }
};

// Waits for the import to end before returning, so the service and the callback's pointer stay
// valid throughout. Without a progress list the callback does nothing.
ImportResult run(FakeImportStore &store, QList<PlannedNote> planned, Answers &answers, QList<int> *progress = nullptr,
                 bool withTags = true) {
  EnexImportService service(store);
  return await(service.importPlanned(
      std::move(planned), answers.ask(), [progress](int done, int) { if (progress) progress->append(done); }, withTags));
}

// An empty optional as the target means the top level, not a folder without a name.
const std::optional<QString> root;
const std::optional<QString> work = QStringLiteral("work");

// The script is empty, so both questions are answered with skip. "  PLANS " matches the existing
// note despite its case and spaces, while "Plans" with another text is imported without a
// question. The second Fresh matches the first one from this same run, giving two imported and two
// skipped.
TEST(EnexImportService, sameTitleInAnyCaseWithTheSameTextIsADuplicateAndTheSameNoteTwiceToo) {
  FakeImportStore store;
  store.addExisting(QStringLiteral("e1"), QStringLiteral("Plans"), QStringLiteral("buy milk"));
  Answers answers;
  const ImportResult result = run(store,
                                  {{root, note("  PLANS ", "buy milk")},
                                   {root, note("Plans", "other text")},
                                   {root, note("Fresh", "x")},
                                   {root, note("Fresh", "x")}},
                                  answers);
  ASSERT_EQ(answers.asked.size(), 2);
  EXPECT_EQ(answers.asked[0].title, QStringLiteral("  PLANS "));
  EXPECT_EQ(answers.asked[1].title, QStringLiteral("Fresh")) << "the first Fresh was registered when created";
  EXPECT_EQ(result.imported, 2);
  EXPECT_EQ(result.skipped, 2);
  // titlesIn gives the notes created by the import; the existing "Plans" is not in it, otherwise
  // the title would stand here twice.
  EXPECT_EQ(store.titlesIn(root), QStringList({QStringLiteral("Plans"), QStringLiteral("Fresh")}));
  EXPECT_EQ(store.created[0].created.searchText, QStringLiteral("other text"));
  EXPECT_EQ(result.firstNoteId, store.created[0].meta.id);
}

// In the work folder "Note" and "Note (2)" are taken, so the copy becomes "Note (3)". The second
// copy goes to the top level, where the title is free, and keeps it without a number: titles are
// counted per target folder, although duplicates are found across folders.
TEST(EnexImportService, numberedCopiesTakeTheFirstFreeTitleOfTheTargetFolder) {
  FakeImportStore store;
  store.addFolder(QStringLiteral("work"), QStringLiteral("Work"));
  store.addExisting(QStringLiteral("e1"), QStringLiteral("Note"), QStringLiteral("t"), work);
  store.addExisting(QStringLiteral("e2"), QStringLiteral("Note (2)"), QStringLiteral("other"), work);
  Answers answers;
  answers.script = {DupChoice::addNumbered, DupChoice::addNumbered};
  run(store, {{work, note("Note", "t")}, {root, note("Note", "t")}}, answers);
  EXPECT_EQ(store.titlesIn(work), QStringList({QStringLiteral("Note (3)")}));
  EXPECT_EQ(store.titlesIn(root), QStringList({QStringLiteral("Note")})) << "no Note at the top level yet";
  EXPECT_EQ(answers.asked[0].folderName, QStringLiteral("Work"));
  EXPECT_TRUE(answers.asked[0].sameFolder);
  EXPECT_FALSE(answers.asked[1].sameFolder);
}

// The first answer moves e1 from the top level to work. The second planned note then matches e1 in
// its new place, and because e1 now holds "Note" there, the numbered copy becomes "Note (2)".
// Titles and folders must therefore be brought up to date after a move.
TEST(EnexImportService, aMovedDuplicateHoldsItsTitleInTheTargetFolder) {
  FakeImportStore store;
  store.addExisting(QStringLiteral("e1"), QStringLiteral("Note"), QStringLiteral("t"));
  Answers answers;
  answers.script = {DupChoice::move, DupChoice::addNumbered};
  const ImportResult result = run(store, {{work, note("Note", "t")}, {work, note("Note", "t")}}, answers);
  EXPECT_EQ(store.moves, (QList<QPair<QString, std::optional<QString>>>{{QStringLiteral("e1"), work}}));
  EXPECT_EQ(result.moved, 1);
  EXPECT_TRUE(answers.asked[1].sameFolder) << "the moved note now lies in the target folder";
  EXPECT_EQ(store.titlesIn(work), QStringList({QStringLiteral("Note (2)")}));
}

TEST(EnexImportService, rememberedAnswersDecideTheRemainingDuplicates) {
  // The numbers are the expected totals for three planned notes that each match an existing one,
  // so imported, skipped and moved add up to three in each case.
  struct Case {
    const char *name;
    DupChoice first;
    int imported, skipped, moved, asked;
  };
  const Case cases[] = {
      {"skip all", DupChoice::skipAllRemaining, 0, 3, 0, 1},
      {"add all", DupChoice::addAllRemaining, 3, 0, 0, 1},
      {"numbered all", DupChoice::addNumberedAllRemaining, 3, 0, 0, 1},
      // The second duplicate already lies in the target folder: skipped, and "move" stays in force.
      {"move all", DupChoice::moveAllRemaining, 0, 1, 2, 1},
      {"one skip asks again", DupChoice::skip, 0, 3, 0, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeImportStore store;
    // A and C lie at the top level and B already lies in work, the target of all three. Moving all
    // therefore moves A and C and skips B.
    store.addExisting(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("1"));
    store.addExisting(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("2"), work);
    store.addExisting(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("3"));
    Answers answers;
    // Only one answer is scripted. A remembered choice needs no more, while a plain skip is
    // followed by two further questions that the fallback answers, giving three asked.
    answers.script = {c.first};
    const ImportResult result =
        run(store, {{work, note("A", "1")}, {work, note("B", "2")}, {work, note("C", "3")}}, answers);
    EXPECT_EQ(result.imported, c.imported);
    EXPECT_EQ(result.skipped, c.skipped);
    EXPECT_EQ(result.moved, c.moved);
    EXPECT_EQ(answers.asked.size(), c.asked);
  }
}

TEST(EnexImportService, cancelAtTheThirdOfFiveKeepsTheFirstTwoWithTheirRecords) {
  FakeImportStore store;
  // Makes the third planned note a duplicate, which is where the scripted cancel is given. The
  // planned note also has a placeholder, yet it must still match on its text "3".
  store.addExisting(QStringLiteral("e"), QStringLiteral("Three"), QStringLiteral("3"));
  QList<PlannedNote> planned;
  const char *titles[] = {"One", "Two", "Three", "Four", "Five"};
  const char *texts[] = {"1", "2", "3", "4", "5"};
  for (int i = 0; i < 5; ++i) {
    ImportedNote n = note(titles[i], texts[i]);
    // All five notes refer to the same hash, so one upload has to serve each note that is stored.
    n.content = paragraphs({texts[i]}, Json::array({placeholder("h1")}));
    n.attachments = {picture("p.png", "h1")};
    planned.append({root, n});
  }
  Answers answers;
  answers.script = {DupChoice::cancel};
  QList<int> progress;
  const ImportResult result = run(store, planned, answers, &progress);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.imported, 2);
  EXPECT_EQ(progress, QList<int>({1, 2}));
  EXPECT_EQ(store.uploads, QStringList({QStringLiteral("p.png")})) << "one upload for the shared picture";
  // Counts attachments placed in notes, not files sent: one upload used by two notes gives 2.
  EXPECT_EQ(result.attachments, 2);
  // The flush comes once and before the first record, and each of the two stored notes gets its
  // own record of the shared file.
  EXPECT_EQ(store.calls, QStringList({QStringLiteral("flush"), QStringLiteral("record"), QStringLiteral("record")}));
  const Json &block = store.created[0].created.content["document"]["children"][1];
  EXPECT_EQ(block["type"], "attachment");
  EXPECT_EQ(block["data"]["storage_path"], "user/h1");
  EXPECT_EQ(block["data"]["width"], 120.0);
}

// Two kinds of failure are set up. A refused upload costs the note only its picture, so "Pictured"
// is still stored; a note the store cannot write is dropped. With "Fine" that makes two imported
// notes and two problems.
TEST(EnexImportService, failuresBecomeProblemsAndTheRestGoesOn) {
  FakeImportStore store;
  store.failUploadsOf = {QStringLiteral("bad.png")};
  store.failNotesTitled = {QStringLiteral("Broken")};
  ImportedNote withPicture = note("Pictured", "text");
  withPicture.content = paragraphs({"text"}, Json::array({placeholder("hb")}));
  withPicture.attachments = {picture("bad.png", "hb")};
  withPicture.tags = {QStringLiteral("work")};
  Answers answers;
  const ImportResult result =
      run(store, {{root, withPicture}, {root, note("Broken", "x")}, {root, note("Fine", "y")}}, answers, nullptr,
          false);
  EXPECT_EQ(result.imported, 2);
  // Problems are compared in order: the upload of the first note comes before the write of the
  // second. Each pairs a reason with the Dutch line that names the item left out.
  EXPECT_EQ(result.problems,
            (QList<ImportProblem>{{QStringLiteral("upload refused"), QStringLiteral("Bijlage \"bad.png\" overslaan")},
                                  {QStringLiteral("disk full"), QStringLiteral("Notitie \"Broken\" overslaan")}}));
  const Json &children = store.created[0].created.content["document"]["children"];
  ASSERT_EQ(children.size(), 1u) << "the placeholder without an upload is left out";
  EXPECT_EQ(children[0]["type"], "paragraph");
  EXPECT_TRUE(store.created[0].created.tags.isEmpty()) << "tags were not asked for";
  // The only upload failed, so there is no attachment to record and no flush is expected.
  EXPECT_FALSE(store.calls.contains(QStringLiteral("flush")));
}

TEST(EnexImportService, notesAreWrittenInBatchesAndACancelKeepsEveryNoteBeforeIt) {
  // Title and text are both "Note 0", "Note 1" and so on, so no two notes match. A duplicate
  // question would store the pending notes early and change the batch sizes.
  const auto manyNotes = [](int count) {
    QList<PlannedNote> planned;
    for (int i = 0; i < count; ++i) {
      const QByteArray title = "Note " + QByteArray::number(i);
      planned.append({work, note(title.constData(), title.constData())});
    }
    return planned;
  };
  struct Case {
    const char *name;
    int notes;
    int stopAfter;  // -1: never
    // Sizes of the writes in order. A full batch holds 100 notes, so 250 notes give 100, 100 and
    // 50, and a cancel after 130 gives 100 and the remaining 30.
    QList<int> batches;
    bool cancelled;
  };
  const QList<Case> cases = {
      {"a long run", 250, -1, {100, 100, 50}, false},
      {"cancelled after 130 notes", 250, 130, {100, 30}, true},
      {"cancelled before the first batch is full", 250, 7, {7}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeImportStore store;
    Answers answers;
    EnexImportService service(store);
    int handled = 0;
    // Progress feeds the cancel check: handled holds the last reported count, and the check says
    // stop once it reaches stopAfter. Notes reported as done may still wait in a batch, so the
    // cancel has to store them before the import ends.
    const ImportResult result = await(service.importPlanned(
        manyNotes(c.notes), answers.ask(), [&](int done, int) { handled = done; }, true,
        [&] { return c.stopAfter >= 0 && handled >= c.stopAfter; }));
    EXPECT_EQ(store.batches, c.batches);
    EXPECT_EQ(result.cancelled, c.cancelled);
    const int kept = c.stopAfter >= 0 ? c.stopAfter : c.notes;
    EXPECT_EQ(result.imported, kept);
    ASSERT_EQ(store.created.size(), kept) << "every note handled before the cancel is stored";
    // Numbering starts at 0, so after 130 kept notes the last title is "Note 129".
    EXPECT_EQ(store.created.last().created.title, QStringLiteral("Note %1").arg(kept - 1));
    EXPECT_EQ(result.firstNoteId, store.created.first().meta.id);
  }
}

// "two" matches "Two", which is still waiting in the batch with One and Three. Those three are
// written first, because a move needs a stored note with an id. Then Two moves to work, and Four
// ends up alone in the second batch, giving sizes 3 and 1.
TEST(EnexImportService, aCopyOfANoteStillInItsBatchIsADuplicateOfIt) {
  FakeImportStore store;
  Answers answers;
  answers.script = {DupChoice::move};
  const ImportResult result = run(store,
                                  {{root, note("One", "1")}, {root, note("Two", "2")}, {root, note("Three", "3")},
                                   {work, note("two", "2")}, {root, note("Four", "4")}},
                                  answers);
  ASSERT_EQ(answers.asked.size(), 1);
  EXPECT_EQ(store.batches, QList<int>({3, 1})) << "what came before the question is stored before it is asked";
  ASSERT_EQ(store.moves.size(), 1);
  EXPECT_EQ(store.moves[0].first, store.created[1].meta.id) << "the stored copy moves";
  EXPECT_EQ(store.moves[0].second, work);
  EXPECT_EQ(result.imported, 4);
  EXPECT_EQ(result.moved, 1);
}

// Uploads on their way together end as one upload after another would: the same notes, blocks,
// records, problems and progress, with never more files on their way than allowed.
TEST(EnexImportService, uploadsOnTheirWayTogetherEndAsOneAfterAnother) {
  // Twelve notes; every note but the fourth has a picture and the sixth shares the third's.
  QList<PlannedNote> planned;
  // Eleven of the twelve notes get a picture, but they use ten files, as the note at index 5 takes
  // h2 and p2.png from the note at index 2.
  for (int i = 0; i < 12; ++i) {
    const QByteArray title = "Note " + QByteArray::number(i);
    ImportedNote n = note(title.constData(), title.constData());
    if (i == 3) {
      planned.append({root, n});
      continue;
    }
    const QByteArray hash = "h" + QByteArray::number(i == 5 ? 2 : i);
    const QByteArray name = "p" + QByteArray::number(i == 5 ? 2 : i) + ".png";
    n.content = paragraphs({title.constData()}, Json::array({placeholder(hash.constData())}));
    n.attachments = {picture(name.constData(), hash.constData())};
    planned.append({root, n});
  }
  // What one import leaves behind, in a form that can be compared between two runs. The last two
  // counters describe the uploads themselves and are checked apart.
  struct Outcome {
    ImportResult result;
    QStringList notes;    // title and content, in the order stored
    QStringList records;  // file name and the note's title
    QStringList uploads;
    QList<int> progress;
    QList<int> batches;
    int mostAtOnce = 0;
    int leftOnTheirWay = 0;
  };
  struct Case {
    const char *name;
    QSet<QString> failing;
    int connectionLostFrom;  // -1: never
    int stopAfterNotes;      // -1: never
    int imported, attachments, problems;
  };
  // The last three numbers are imported, attachments and problems. With p2.png failing, the notes
  // at 2 and 5 both lose their picture: 11 - 2 = 9 attachments and 2 problems. Stopping after
  // seven notes leaves 0 to 6, of which index 3 has no picture, so 6. When the connection drops,
  // five notes have their picture and the other six each report a problem.
  const QList<Case> cases = {
      {"all uploads succeed", {}, -1, -1, 12, 11, 0},
      {"one file fails, and the note sharing it tries again", {QStringLiteral("p2.png")}, -1, -1, 12, 9, 2},
      {"cancelled with uploads on their way", {}, -1, 7, 7, 6, 0},
      {"the connection drops", {}, 4, -1, 12, 5, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each call starts with a new store, so the runs share nothing but the planned notes. The
    // turns make p0 wait 7, p1 6 and so on down to 1 for p6, so answers arrive in another order
    // than the uploads began and an import that relied on arrival order would show.
    const auto importWith = [&](int uploadsAtOnce) {
      FakeImportStore store;
      store.failUploadsOf = c.failing;
      store.failUploadsFrom = c.connectionLostFrom;
      // Later files answer sooner than earlier ones.
      store.uploadTurns = [](const QString &fileName) { return 7 - fileName.mid(1).split('.').first().toInt() % 7; };
      Answers answers;
      Outcome out;
      // Counts the cancel checks instead of the reported progress, which can lag behind while
      // uploads are on their way. The first seven checks say go on and the eighth says stop, so
      // the cancel falls at the same note in both runs.
      int asked = 0;
      EnexImportService service(store, uploadsAtOnce);
      out.result = await(service.importPlanned(
          planned, answers.ask(), [&](int done, int) { out.progress.append(done); }, true,
          [&] { return c.stopAfterNotes >= 0 && asked++ >= c.stopAfterNotes; }));
      // Records hold note ids; they are turned into titles so that the comparison does not depend
      // on the ids the store gives out.
      QHash<QString, QString> titles;
      for (const import_test::StoredNote &n : store.created) {
        titles.insert(n.meta.id, n.created.title);
        out.notes.append(n.created.title + QLatin1Char(' ') + QString::fromStdString(n.created.content.dump()));
      }
      for (const auto &[fileName, noteId] : store.records) out.records.append(fileName + QLatin1Char(' ') + titles[noteId]);
      out.uploads = store.uploads;
      // Sorted because the order of uploads may differ between the runs; notes, records and
      // progress stay unsorted, since their order must be equal.
      out.uploads.sort();
      out.batches = store.batches;
      out.mostAtOnce = store.mostUploadsAtOnce;
      out.leftOnTheirWay = store.uploadsOnTheirWay;
      return out;
    };
    // The run with one upload at a time is the reference: it is checked against the numbers of the
    // case, and the run with four is then checked against it.
    const Outcome one = importWith(1);
    const Outcome together = importWith(4);
    EXPECT_EQ(one.result.imported, c.imported);
    EXPECT_EQ(one.result.attachments, c.attachments);
    EXPECT_EQ(one.result.problems.size(), c.problems);
    EXPECT_EQ(one.progress.size(), c.imported);
    EXPECT_EQ(one.mostAtOnce, 1);
    EXPECT_EQ(together.mostAtOnce, 4) << "the waiting overlaps, within the bound";
    EXPECT_EQ(together.leftOnTheirWay, 0) << "the run ends with every upload answered";
    EXPECT_EQ(together.result.imported, one.result.imported);
    EXPECT_EQ(together.result.attachments, one.result.attachments);
    EXPECT_EQ(together.result.cancelled, one.result.cancelled);
    EXPECT_EQ(together.result.problems, one.result.problems);
    EXPECT_EQ(together.notes, one.notes);
    EXPECT_EQ(together.records, one.records);
    EXPECT_EQ(together.uploads, one.uploads);
    EXPECT_EQ(together.progress, one.progress);
    EXPECT_EQ(together.batches, one.batches);
  }
}

}  // namespace enex_import_service_test
