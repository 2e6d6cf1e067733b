#pragma once
// The rules of one open vault note, without widgets: opening (decrypting) it, saving every change
// sealed one second after the last one, creating the note at its first non-empty save, and
// `flush`. A note that does not open is never saved over: the draft stays failed and read-only.
// When the vault locks with changes pending they are sealed while the key is still there, and
// changes that cannot reach the server wait sealed in the session for the next connection.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"

class Clock;
class ClockTimer;
class VaultSession;
struct AttachmentUploadResult;

class VaultNoteDraft : public QObject {
  Q_OBJECT
 public:
  static constexpr int saveDelayMs = 1000;
  // A save of a stored note that got no answer (offline) is tried again after this long, so an
  // edit reaches the server once the connection is back, though the note stays open untouched.
  static constexpr int retryDelayMs = 5000;
  static constexpr const char *newNoteTag = "__vault_new__";

  // `baseUpdatedAt`: the row's `updated_at` the opened form stems from (none for a new note).
  VaultNoteDraft(VaultSession &session, Clock &clock, std::optional<QString> noteId, QString ciphertext,
                 QString noteKeyWrapped, std::optional<QString> baseUpdatedAt = std::nullopt,
                 QObject *parent = nullptr);
  ~VaultNoteDraft() override;

  // Reads the editor's content when a save needs it (none: nothing readable, the last one stays).
  void setContentReader(std::function<std::optional<Json>()> reader) { _readContent = std::move(reader); }
  // Hands the opened content to the editor that shows it (moved, not copied: a long note is the
  // bulk of opening it) and reads it back from there. When that editor has nothing to say, nothing
  // is saved: the draft no longer holds a content that could stand in for it.
  Json handOverContent(std::function<std::optional<Json>()> reader);

  bool failed() const { return _failed; }
  bool dirty() const { return _dirty; }
  bool saving() const { return _saving; }
  const std::optional<QString> &noteId() const { return _noteId; }
  const std::optional<QString> &baseUpdatedAt() const { return _baseUpdatedAt; }
  QString editorTag() const { return _editorTag; }
  const QString &loadedTitle() const { return _loadedTitle; }
  const Json &loadedContent() const { return _loadedContent; }

  void setTitle(const QString &title);
  // The editor reports a change.
  void contentChanged();
  // Saves now; true when nothing is left unsaved afterwards.
  QCoro::Task<bool> flush();
  // `flush`, and when that cannot reach the server, `keepForLater`: true when nothing is lost.
  QCoro::Task<bool> flushOrKeep();
  // Seals what is pending and leaves it with the session, which sends it at the next connection;
  // true when nothing is left unsaved. Needs the key.
  bool keepForLater();
  // Seals an added file for this note (creating the note first when it does not exist yet).
  QCoro::Task<AttachmentUploadResult> uploadAttachment(QByteArray bytes, QString fileName, QString mime);
  // The bytes of an attachment: opened when the vault sealed it, else the stored bytes.
  QCoro::Task<std::optional<QByteArray>> resolveBytes(QString storagePath);

  // Only one empty paragraph (or nothing at all) is an empty document.
  static bool isEmptyContent(const Json &content);

 Q_SIGNALS:
  // After every save and the note's creation; an edit its row no longer took names the vault note
  // it went to instead, which the draft edits from then on.
  void saved(const QString &noteId);
  void saveFinished();
  // That note's title, unless another was typed meanwhile.
  void titleReplaced(const QString &title);

 private:
  void schedule();
  std::optional<Json> currentContent();
  QCoro::Task<bool> save();
  QCoro::Task<QString> ensureNoteId();
  void sealBeforeLock();
  // What the row may hold without another device having changed it: the form this note opened in.
  QList<QByteArray> formsBefore() const;
  // The identifier a new note is made under, chosen once: a creation whose answer was lost is not
  // made twice, and an edit kept while it is on its way goes to the same note.
  QString newNoteId();

  VaultSession &_session;
  std::unique_ptr<ClockTimer> _timer;
  std::function<std::optional<Json>()> _readContent;
  std::optional<QString> _noteId;
  std::optional<QString> _newId;
  // The note an edit its row no longer takes is being copied to, until the copy is made.
  std::optional<QString> _copyId;
  // The digest of the form the note opened in; empty: none.
  QByteArray _openedForm;
  // The digest of the form a save is writing now, until its answer comes; empty: none.
  QByteArray _inFlight;
  // What an edit kept for later must find on the server to replace the row.
  std::optional<QString> _baseUpdatedAt;
  QString _editorTag;
  QString _title;
  QString _loadedTitle;
  Json _loadedContent = Json::object();
  bool _handedOver = false;
  bool _failed = false;
  bool _ready = false;
  bool _dirty = false;
  bool _saving = false;
};
