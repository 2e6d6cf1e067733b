/*
 * Runs an import plan of four in-memory exports, two of which cannot be opened, and checks which
 * notes and problems come out when the caller stops early. The plan gives one note per call of
 * next, while problems go into a list shared with the test. Each case builds a fresh plan and a
 * fresh list, so no case sees what another left behind.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "app/import/enex_planned_source.h"
#include "app/import/import_problem_texts.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"

namespace enex_planned_source_test {

// Without bytes the source opens to null, which stands for a file that cannot be opened. The
// lambda keeps its own copy of the bytes, so the source outlives the arguments, and each open
// gives a new buffer.
EnexPlannedFile plannedFile(const char *name, std::optional<QByteArray> bytes, QList<int> ordinals) {
  EnexFileSource source;
  source.open = [bytes]() -> std::unique_ptr<QIODevice> {
    if (!bytes) return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(*bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  };
  return EnexPlannedFile{QString::fromLatin1(name), source, ordinals, std::nullopt};
}

QByteArray exportOf(const QStringList &titles) {
  QByteArray out("<?xml version=\"1.0\"?><en-export>");
  for (const QString &title : titles)
    out += "<note><title>" + title.toUtf8() + "</title><content><![CDATA[<en-note><div>" + title.toUtf8() +
           " text</div></en-note>]]></content></note>";
  return out + "</en-export>";
}

// Files that cannot be opened are reported where the run reaches them: a run that stops after
// `taken` notes reports only what it met up to its last note.
TEST(EnexPlannedSource, aRunThatStopsReportsOnlyWhatItReadUpToItsLastNote) {
  const std::shared_ptr<const AppLocalizations> texts = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  struct Case {
    const char *name;
    int taken;  // notes asked for before the run stops; -1: until none is left
    QStringList titles;
    int problems;
  };
  // Ordinals {0, 2} pick Rome and Oslo and pass over Skip. Taking 2 stops short of gone.enex, so 0
  // problems; the third note lies behind it, so 1; only asking until nothing is left reaches
  // gone-too.enex, so 2.
  const Case cases[] = {
      {"the whole run", -1, {"Rome", "Oslo", "Bern"}, 2},
      {"stopped after the first note", 1, {"Rome"}, 0},
      {"stopped before the unreadable file", 2, {"Rome", "Oslo"}, 0},
      {"stopped after the note behind it", 3, {"Rome", "Oslo", "Bern"}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto problems = std::make_shared<QList<ImportProblem>>();
    QStringList titles;
    {
      // The inner scope destroys next before the checks, so a problem added during its destruction
      // would be counted too.
      PlannedSource next = enexPlannedSource(
          {plannedFile("a.enex", exportOf({"Rome", "Skip", "Oslo"}), {0, 2}), plannedFile("gone.enex", std::nullopt, {0}),
           plannedFile("b.enex", exportOf({"Bern"}), {0}), plannedFile("gone-too.enex", std::nullopt, {0})},
          problems, texts);
      for (int i = 0; c.taken < 0 || i < c.taken; ++i) {
        std::optional<PlannedNote> note = next();
        if (!note) break;
        titles << note->note.title;
      }
    }
    EXPECT_EQ(titles, c.titles);
    ASSERT_EQ(problems->size(), c.problems);
    for (const ImportProblem &problem : *problems) EXPECT_TRUE(problem.subject.startsWith(QStringLiteral("gone")));
  }
}

}  // namespace enex_planned_source_test
