#pragma once
// The note-link picker: choose the target note by browsing folders, from the recent, shared or
// shortcut notes, or by searching (300 ms after the last keystroke), and edit the link's text.
// `NoteLinkPickerModel` holds the rules (no widgets); `showNoteLinkPicker` is its dialog.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/folder.h"
#include "app/data/note_meta.h"

class Clock;
class ClockTimer;
class QWidget;

struct NoteLinkChoice {
  QString noteId;
  QString text;
  bool operator==(const NoteLinkChoice &) const = default;
};

struct NoteLinkPickerSources {
  QList<Folder> folders;
  // The notes of a folder (none: the top level).
  std::function<QCoro::Task<QList<NoteMeta>>(std::optional<QString> folderId)> loadFolder;
  std::function<QCoro::Task<QList<NoteMeta>>(QString query)> search;
  QList<NoteMeta> recent;
  QList<NoteMeta> shared;
  QList<NoteMeta> shortcuts;
};

class NoteLinkPickerModel : public QObject {
  Q_OBJECT
 public:
  enum class Mode { browse, recent, shared, shortcuts };

  NoteLinkPickerModel(NoteLinkPickerSources sources, QString initialText, Clock &clock, QObject *parent = nullptr);
  ~NoteLinkPickerModel() override;

  QString linkText;
  Mode mode = Mode::browse;
  const QString &query() const { return _query; }
  bool searching() const { return _searching; }
  const QList<NoteMeta> &results() const { return _results; }
  const std::optional<QString> &currentFolder() const { return _folder; }
  bool loading() const { return _loading; }
  const QList<NoteMeta> &folderNotes() const { return _notes; }
  // The folders from the top down to the current one, as far as they are known.
  QList<Folder> breadcrumb() const;
  QList<Folder> subfolders() const;
  // The parent to go up to: the second-to-last of the breadcrumb, else the top level.
  std::optional<QString> parentFolder() const;
  const QList<NoteMeta> &modeNotes() const;

  void setQuery(const QString &text);
  QCoro::Task<> openFolder(std::optional<QString> id);
  // The choice for a note: the trimmed link text, or the note's title when that is blank.
  NoteLinkChoice pick(const NoteMeta &note) const;

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<> runSearch(QString query);

  NoteLinkPickerSources _sources;
  std::unique_ptr<ClockTimer> _timer;
  QString _query;
  bool _searching = false;
  int _searchRun = 0;
  QList<NoteMeta> _results;
  std::optional<QString> _folder;
  bool _loading = false;
  QList<NoteMeta> _notes;
};

QCoro::Task<std::optional<NoteLinkChoice>> showNoteLinkPicker(QWidget *context, QString initialText,
                                                              NoteLinkPickerSources sources, Clock &clock);
