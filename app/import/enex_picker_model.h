#pragma once
// What the ENEX picker shows and decides, without widgets: the files as notebooks (several notes)
// and single notes, ticks with tri-state groups, the sort order, folder names, the previewed note,
// the tags flag and the selection handed to the import. The dialog only draws it.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/import/enex_reader.h"
#include "app/import/imported_note.h"

struct EnexNoteStats {
  qint64 attBytes = 0;
  int attCount = 0;
  int chars = 0;
};

// A note of a picked file as the picker lists it: what it shows, without its content or its
// attachments' bytes (a file may hold gigabytes); the note itself is read again from the file for
// the preview and for the import.
struct EnexNoteInfo {
  QString title;
  QStringList tags;
  std::optional<UtcTime> created;
  std::optional<UtcTime> updated;
  EnexNoteStats stats;
  int ordinal = 0;  // its place among the file's note elements
};

// What the picker lists of a read note.
EnexNoteInfo enexNoteInfo(const ImportedNote &note, int ordinal);

struct EnexFile {
  QString name;
  QList<EnexNoteInfo> notes{};
  // Where the notes are read again from; without one the preview is empty.
  EnexFileSource source{};
  // The name without folders and extension: "My notebook.enex" gives "My notebook".
  QString baseName() const;
};

struct EnexNoteRef {
  int file = 0;
  int note = 0;
  bool operator==(const EnexNoteRef &) const = default;
};

struct EnexNotebookSelection {
  QString folderName;
  QList<EnexNoteRef> notes;
};

struct EnexSelection {
  QList<EnexNoteRef> loose;
  QList<EnexNotebookSelection> notebooks;
  bool withTags = true;
  int total() const;
};

struct EnexPickerRow {
  enum class Kind { looseHeader, notebookHeader, noteLine };
  Kind kind = Kind::noteLine;
  int file = -1;
  int note = -1;
};

enum class EnexSortBy { file, title, modified };
enum class EnexTick { unticked, ticked, indeterminate };

class EnexPickerModel {
 public:
  explicit EnexPickerModel(QList<EnexFile> files);

  const QList<EnexFile> &files() const { return _files; }
  QList<int> notebooks() const;
  QList<int> loose() const;
  int totalCount() const;
  int selectedCount() const;
  QStringList allTags() const;
  const EnexNoteStats &stats(EnexNoteRef ref) const { return _files[ref.file].notes[ref.note].stats; }
  EnexNoteStats fileStats(int file) const;

  QList<EnexPickerRow> rows() const;

  EnexSortBy sortBy() const { return _sortBy; }
  bool ascending() const { return _ascending; }
  // The active key flips its direction; another becomes active, ascending.
  void pressSort(EnexSortBy key);

  EnexTick groupValue(const QList<int> &files) const;
  void pressGroup(const QList<int> &files);
  bool isTicked(EnexNoteRef ref) const { return _checked[ref.file].contains(ref.note); }
  void toggleNote(EnexNoteRef ref);
  bool isImported(EnexNoteRef ref) const { return _imported[ref.file].contains(ref.note); }

  bool isExpanded(int file) const { return _expanded.contains(file); }
  void toggleExpanded(int file);
  bool looseExpanded() const { return _looseExpanded; }
  void toggleLooseExpanded() { _looseExpanded = !_looseExpanded; }

  QString folderName(int file) const { return _folderNames.value(file); }
  void setFolderName(int file, const QString &name) { _folderNames[file] = name; }

  std::optional<EnexNoteRef> previewed() const { return _previewed; }
  void setPreviewed(EnexNoteRef ref) { _previewed = ref; }

  bool withTags() const { return _withTags; }
  void setWithTags(bool on) { _withTags = on; }
  bool busy() const { return _busy; }
  bool canImport() const { return !_busy && selectedCount() > 0; }

  // The whole dialog's choice, for the main import button.
  EnexSelection selection() const;
  // One note alone, as a single note, for its own import button.
  EnexSelection singleSelection(EnexNoteRef ref) const;
  // Around a run of the import callback: busy while it runs; a true answer marks `marks`.
  bool startImport();
  void finishImport(bool imported, const QList<EnexNoteRef> &marks);

  // The preview's document: the note read again from its file, attachment placeholders as
  // readable lines; an empty document when it cannot be read.
  Json previewJson(EnexNoteRef ref) const;

 private:
  QList<int> ordered(QList<int> indexes, const std::function<const EnexNoteInfo &(int)> &noteOf) const;

  QList<EnexFile> _files;
  QList<QSet<int>> _checked;
  QList<QSet<int>> _imported;
  QSet<int> _expanded;
  bool _looseExpanded = true;
  QHash<int, QString> _folderNames;
  std::optional<EnexNoteRef> _previewed;
  EnexSortBy _sortBy = EnexSortBy::file;
  bool _ascending = true;
  bool _busy = false;
  bool _withTags = true;
};

// A note's content with its attachment placeholders as readable lines, for the preview.
Json enexPreviewJson(const ImportedNote &note);

// "1023 B", "1.5 KB", "20 KB", "1.0 MB": the picker's size text.
QString enexHumanSize(qint64 bytes);
// The moment as the window writes dates elsewhere (in English "Mar 5, 2025 14:07"), in local time
// and the language `localeName`; "—" for none.
QString enexFormatDate(const std::optional<UtcTime> &time, const QString &localeName);
