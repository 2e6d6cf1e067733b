/*
 * Sorts the picked files into notebooks (more than one note) and single notes, and keeps the
 * user's choices about them. A file without notes falls in neither group and gives no row. Files
 * and notes are addressed by their index in the list given to the constructor, so sorting only
 * changes the order of rows and leaves ticks, marks and references valid. Rows and selection are
 * worked out afresh from that state on each call. The preview takes another path: it reads the
 * note from its file again and rewrites the attachment placeholders.
 */
#include "app/import/enex_picker_model.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "app/data/local/note_content.h"
#include "app/data/note_date_format.h"

namespace detail_enex_picker_model {

// The updated time wins and the created time stands in for it. Microseconds are divided by 1000
// because Qt counts in milliseconds, so times within one millisecond compare equal and keep their
// file order.
QDateTime sortTime(const EnexNoteInfo &note) {
  const std::optional<UtcTime> t = note.updated ? note.updated : note.created;
  if (!t) return QDateTime(QDate(0, 1, 1), QTime(0, 0), Qt::UTC);
  return QDateTime::fromMSecsSinceEpoch(t->micros() / 1000, Qt::UTC);
}

// Copies the node list and descends into children, so a placeholder at any depth is replaced. The
// input stays untouched, and anything but an array gives an empty array.
Json walkPreview(const Json &nodes, const QHash<QString, const ImportedAttachment *> &byHash) {
  Json out = Json::array();
  if (!nodes.is_array()) return out;
  for (const Json &node : nodes) {
    if (node.is_object() && node.value("type", std::string()) == "enex_attachment") {
      const Json data = node.value("data", Json::object());
      const QString hash = jsonString(data, "enex_hash");
      const ImportedAttachment *found = byHash.value(hash, nullptr);
      // The attachment's own name and type come first; the values in the placeholder serve when no
      // attachment has that hash, or when its name is empty. A found PDF of 20480 bytes named
      // scan.pdf becomes "📎 scan.pdf (20 KB)"; without the attachment the size is left out.
      QString name = found && !found->fileName.isEmpty() ? found->fileName : jsonString(data, "enex_file_name");
      const QString mime = found ? found->mime : jsonString(data, "enex_mime");
      QString text = (mime.startsWith(QLatin1String("image/")) ? QStringLiteral("🖼") : QStringLiteral("📎")) +
                     QLatin1Char(' ') + name;
      if (found) text += QStringLiteral(" (") + enexHumanSize(found->bytes.size()) + QLatin1Char(')');
      out.push_back(Json{{"type", "paragraph"},
                         {"data", {{"delta", Json::array({{{"insert", toStd(text)}, {"attributes", {{"italic", true}}}}})}}}});
      continue;
    }
    Json copy = node;
    if (copy.is_object()) {
      auto children = copy.find("children");
      if (children != copy.end() && children->is_array() && !children->empty()) *children = walkPreview(*children, byHash);
    }
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace detail_enex_picker_model

QString EnexFile::baseName() const {
  QString path = name;
  // Backslashes become slashes first, so that one search finds the last folder separator in either
  // style of path.
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString base = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  // Only the last extension goes, and a dot in first place is kept: "a/My.book.enex" gives
  // "My.book", while ".enex" stays ".enex" instead of becoming empty.
  if (dot > 0) base.truncate(dot);
  return base.trimmed();
}

int EnexSelection::total() const {
  int n = int(loose.size());
  for (const EnexNotebookSelection &nb : notebooks) n += int(nb.notes.size());
  return n;
}

// Keeps only the sizes of the attachments, not their bytes. The ordinal must be the note's place
// in the file, since previewJson finds the note again by it.
EnexNoteInfo enexNoteInfo(const ImportedNote &note, int ordinal) {
  EnexNoteInfo info;
  info.title = note.title;
  info.tags = note.tags;
  info.created = note.created;
  info.updated = note.updated;
  for (const ImportedAttachment &a : note.attachments) info.stats.attBytes += a.bytes.size();
  info.stats.attCount = int(note.attachments.size());
  info.stats.chars = noteStats(note.content).chars;
  info.ordinal = ordinal;
  return info;
}

// Starts with every note ticked and none marked as imported. _checked and _imported get one set
// per file, also for a file without notes, so the other methods can index them by file without a
// check.
EnexPickerModel::EnexPickerModel(QList<EnexFile> files) : _files(std::move(files)) {
  for (int f = 0; f < _files.size(); ++f) {
    QSet<int> all;
    for (int n = 0; n < _files[f].notes.size(); ++n) all.insert(n);
    _checked << all;
    _imported << QSet<int>();
    if (_files[f].notes.size() > 1) _folderNames.insert(f, _files[f].baseName());
  }
  // A lone notebook with no single notes beside it starts open, as its closed header would
  // otherwise be the only row.
  if (notebooks().size() == 1 && loose().isEmpty()) _expanded.insert(notebooks().front());
  // The preview starts at the first note of the first file; when that file has no notes, nothing
  // is previewed, even if later files have some.
  if (!_files.isEmpty() && !_files.front().notes.isEmpty()) _previewed = EnexNoteRef{0, 0};
}

QList<int> EnexPickerModel::notebooks() const {
  QList<int> out;
  for (int f = 0; f < _files.size(); ++f)
    if (_files[f].notes.size() > 1) out << f;
  return out;
}

QList<int> EnexPickerModel::loose() const {
  QList<int> out;
  for (int f = 0; f < _files.size(); ++f)
    if (_files[f].notes.size() == 1) out << f;
  return out;
}

int EnexPickerModel::totalCount() const {
  int n = 0;
  for (const EnexFile &f : _files) n += int(f.notes.size());
  return n;
}

int EnexPickerModel::selectedCount() const {
  int n = 0;
  for (const QSet<int> &c : _checked) n += int(c.size());
  return n;
}

// Tags come in the order they are first met; the set only serves the lookup. The comparison is
// exact, so "Work" and "work" are two tags.
QStringList EnexPickerModel::allTags() const {
  QStringList out;
  QSet<QString> seen;
  for (const EnexFile &f : _files)
    for (const EnexNoteInfo &n : f.notes)
      for (const QString &tag : n.tags)
        if (!seen.contains(tag)) {
          seen.insert(tag);
          out << tag;
        }
  return out;
}

EnexNoteStats EnexPickerModel::fileStats(int file) const {
  EnexNoteStats sum;
  for (const EnexNoteInfo &note : _files[file].notes) {
    const EnexNoteStats &s = note.stats;
    sum.attBytes += s.attBytes;
    sum.attCount += s.attCount;
    sum.chars += s.chars;
  }
  return sum;
}

// The sort is stable, so equal keys keep their file order; sorting by file leaves the indexes as
// they came. Descending reverses the finished list, ties included: titles "b", "A", "a" give 1, 2,
// 0 ascending and 0, 2, 1 descending.
QList<int> EnexPickerModel::ordered(QList<int> indexes, const std::function<const EnexNoteInfo &(int)> &noteOf) const {
  if (_sortBy == EnexSortBy::title) {
    std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) {
      // By character codes, not by locale: "apple" and "Apple" are equal.
      return noteOf(a).title.toLower() < noteOf(b).title.toLower();
    });
  } else if (_sortBy == EnexSortBy::modified) {
    std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) {
      return detail_enex_picker_model::sortTime(noteOf(a)) < detail_enex_picker_model::sortTime(noteOf(b));
    });
  }
  if (!_ascending) std::reverse(indexes.begin(), indexes.end());
  return indexes;
}

// Single notes come first under one shared header, then the notebooks in file order. The sort key
// orders the notes within a group, never the notebooks themselves. Header rows carry -1 where no
// note, or no file, applies.
QList<EnexPickerRow> EnexPickerModel::rows() const {
  using Kind = EnexPickerRow::Kind;
  QList<EnexPickerRow> out;
  const QList<int> single = loose();
  if (!single.isEmpty()) {
    out << EnexPickerRow{Kind::looseHeader, -1, -1};
    if (_looseExpanded)
      for (int f : ordered(single, [this](int f) -> const EnexNoteInfo & { return _files[f].notes.front(); }))
        out << EnexPickerRow{Kind::noteLine, f, 0};
  }
  for (int f : notebooks()) {
    out << EnexPickerRow{Kind::notebookHeader, f, -1};
    if (!_expanded.contains(f)) continue;
    QList<int> notes;
    for (int n = 0; n < _files[f].notes.size(); ++n) notes << n;
    // The lambda must name its reference return type: by default it would return a copy, and the
    // reference passed on by the std::function would dangle.
    for (int n : ordered(notes, [this, f](int n) -> const EnexNoteInfo & { return _files[f].notes[n]; }))
      out << EnexPickerRow{Kind::noteLine, f, n};
  }
  return out;
}

void EnexPickerModel::pressSort(EnexSortBy key) {
  if (_sortBy == key) {
    _ascending = !_ascending;
  } else {
    _sortBy = key;
    _ascending = true;
  }
}

EnexTick EnexPickerModel::groupValue(const QList<int> &files) const {
  int ticked = 0, total = 0;
  for (int f : files) {
    ticked += int(_checked[f].size());
    total += int(_files[f].notes.size());
  }
  // Testing for zero first makes an empty group unticked, although its count also equals its
  // total.
  if (ticked == 0) return EnexTick::unticked;
  return ticked == total ? EnexTick::ticked : EnexTick::indeterminate;
}

// Only a fully ticked group is cleared; an indeterminate one, say 2 of 3, becomes fully ticked.
// The decision is taken before the loop, because the loop changes the sets it rests on.
void EnexPickerModel::pressGroup(const QList<int> &files) {
  const bool clear = groupValue(files) == EnexTick::ticked;
  for (int f : files) {
    _checked[f].clear();
    if (!clear)
      for (int n = 0; n < _files[f].notes.size(); ++n) _checked[f].insert(n);
  }
}

void EnexPickerModel::toggleNote(EnexNoteRef ref) {
  // QSet::remove tells whether the note was there, so one call both tests and unticks.
  if (!_checked[ref.file].remove(ref.note)) _checked[ref.file].insert(ref.note);
}

void EnexPickerModel::toggleExpanded(int file) {
  if (!_expanded.remove(file)) _expanded.insert(file);
}

EnexSelection EnexPickerModel::selection() const {
  EnexSelection s;
  for (int f : loose())
    if (_checked[f].contains(0)) s.loose << EnexNoteRef{f, 0};
  for (int f : notebooks()) {
    // A notebook without ticked notes is left out, so the selection names no folder for it.
    if (_checked[f].isEmpty()) continue;
    EnexNotebookSelection nb;
    // A name that is blank after trimming falls back to the file's own name.
    const QString typed = _folderNames.value(f).trimmed();
    nb.folderName = typed.isEmpty() ? _files[f].baseName() : typed;
    // Counting through the indexes, not iterating the unordered set, puts the notes in file order
    // whatever the sort order on screen.
    for (int n = 0; n < _files[f].notes.size(); ++n)
      if (_checked[f].contains(n)) nb.notes << EnexNoteRef{f, n};
    s.notebooks << nb;
  }
  s.withTags = _withTags;
  return s;
}

// Ticks play no part here, and a note from a notebook goes in as a loose one, without its folder
// name.
EnexSelection EnexPickerModel::singleSelection(EnexNoteRef ref) const {
  EnexSelection s;
  s.loose << ref;
  s.withTags = _withTags;
  return s;
}

// After a true answer finishImport must follow, also when the import fails; until then the model
// stays busy and canImport is false.
bool EnexPickerModel::startImport() {
  if (_busy) return false;
  _busy = true;
  return true;
}

void EnexPickerModel::finishImport(bool imported, const QList<EnexNoteRef> &marks) {
  _busy = false;
  if (!imported) return;
  // Marks add up over several imports, and the ticks are left as they are.
  for (const EnexNoteRef &ref : marks) _imported[ref.file].insert(ref.note);
}

Json EnexPickerModel::previewJson(EnexNoteRef ref) const {
  const EnexFile &file = _files[ref.file];
  // The ordinal is used instead of ref.note, because the list index and the place in the file can
  // differ when a note element was not listed.
  return enexPreviewJson(readEnexNoteAt(file.source, file.notes[ref.note].ordinal).value_or(ImportedNote{}));
}

Json enexPreviewJson(const ImportedNote &note) {
  QHash<QString, const ImportedAttachment *> byHash;
  // The map points into note.attachments, so it may not outlive this call. With equal hashes the
  // last attachment wins.
  for (const ImportedAttachment &a : note.attachments) byHash.insert(a.hash, &a);
  Json document = note.content.is_object() ? note.content.value("document", Json::object()) : Json::object();
  if (!document.is_object()) document = Json::object();
  document["children"] = detail_enex_picker_model::walkPreview(document.value("children", Json::array()), byHash);
  return Json{{"document", std::move(document)}};
}

// Below 10 the number has one decimal, from there on none: 1536 bytes gives "1.5 KB" and 20480
// gives "20 KB". The unit is chosen before rounding, so 1048575 bytes reads "1024 KB". GB is the
// last unit, so larger sizes simply count on in it.
QString enexHumanSize(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  static const char *units[] = {"KB", "MB", "GB"};
  double value = double(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 2) {
    value /= 1024;
    ++unit;
  }
  const QString number = value < 10 ? QString::number(std::round(value * 10) / 10, 'f', 1)
                                    : QString::number(qint64(std::round(value)));
  return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString enexFormatDate(const std::optional<UtcTime> &time, const QString &localeName) {
  if (!time) return QStringLiteral("—");
  return formatNoteDateTime(*time, localeName);
}
