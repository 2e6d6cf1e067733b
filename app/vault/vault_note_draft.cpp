#include "app/vault/vault_note_draft.h"

#include <QCryptographicHash>
#include <QPointer>
#include <qcoro/qcorosignal.h>

#include "app/backend/backend_errors.h"
#include "app/page/editor_page.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_session.h"
#include "engine/infra/clock.h"

namespace detail_vault_note_draft {

bool isEmptyParagraph(const Json &node) {
  if (!node.is_object() || node.value("type", Json()) != Json("paragraph")) return false;
  if (node.contains("children") && node["children"].is_array() && !node["children"].empty()) return false;
  const Json data = node.value("data", Json::object());
  if (!data.is_object() || !data.contains("delta")) return true;
  for (const Json &insert : data["delta"])
    if (!insert.is_object() || !insert.contains("insert") || insert["insert"] != Json("")) return false;
  return true;
}

}  // namespace detail_vault_note_draft

using namespace detail_vault_note_draft;

VaultNoteDraft::VaultNoteDraft(VaultSession &session, Clock &clock, std::optional<QString> noteId, QString ciphertext,
                               QString noteKeyWrapped, std::optional<QString> baseUpdatedAt, QObject *parent)
    : QObject(parent), _session(session), _noteId(std::move(noteId)), _baseUpdatedAt(std::move(baseUpdatedAt)) {
  _editorTag = _noteId.value_or(QString::fromLatin1(newNoteTag));
  _timer = clock.createTimer(this);
  _timer->setSingleShot(true);
  connect(_timer.get(), &ClockTimer::timeout, this, [this] { QCoro::connect(save(), this, [](bool) {}); });
  if (_noteId && !ciphertext.isEmpty()) {
    try {
      OpenedNote opened = _session.decryptNote(ciphertext, noteKeyWrapped);
      _loadedTitle = opened.title;
      _loadedContent = std::move(opened.content);
    } catch (const std::exception &) {
      // Whatever the editor would show is not this note: never let a save replace it.
      _failed = true;
    }
  }
  _title = _loadedTitle;
  _ready = !_failed;
  connect(&_session, &VaultSession::changed, this, [this] {
    if (_session.locked()) _timer->stop();
  });
  connect(&_session, &VaultSession::aboutToLock, this, &VaultNoteDraft::sealBeforeLock);
}

VaultNoteDraft::~VaultNoteDraft() = default;

bool VaultNoteDraft::isEmptyContent(const Json &content) {
  if (!content.is_object() || content.empty()) return true;
  if (content.contains("markdown")) return content["markdown"].is_string() && content["markdown"].get<std::string>().empty();
  const Json document = content.value("document", Json());
  if (!document.is_object()) return true;
  const Json children = document.value("children", Json::array());
  if (!children.is_array() || children.empty()) return true;
  return children.size() == 1 && isEmptyParagraph(children.front());
}

void VaultNoteDraft::setTitle(const QString &title) {
  if (title == _title) return;
  _title = title;
  schedule();
}

void VaultNoteDraft::contentChanged() { schedule(); }

void VaultNoteDraft::schedule() {
  if (!_ready) return;
  _dirty = true;
  _timer->start(saveDelayMs);
}

Json VaultNoteDraft::handOverContent(std::function<std::optional<Json>()> reader) {
  _readContent = std::move(reader);
  _handedOver = true;
  return std::exchange(_loadedContent, Json::object());
}

std::optional<Json> VaultNoteDraft::currentContent() {
  if (_readContent)
    if (std::optional<Json> content = _readContent()) return content;
  if (_handedOver) return std::nullopt;
  return _loadedContent;
}

QCoro::Task<bool> VaultNoteDraft::save() {
  if (_saving || !_dirty) co_return !_dirty;
  QPointer<VaultNoteDraft> self = this;
  const std::optional<Json> read = currentContent();
  // What the editor holds cannot be read: saving something else would replace the note.
  if (!read) co_return false;
  const Json &content = *read;
  // A new note with nothing in it is not made; nothing is lost by not making it.
  if (!_noteId && _title.trimmed().isEmpty() && isEmptyContent(content)) co_return true;
  _dirty = false;
  _saving = true;
  VaultSession *session = &_session;
  VaultApi &api = _session.api();
  const std::optional<QString> id = _noteId;
  const std::optional<QString> base = _baseUpdatedAt;
  std::optional<SealedNote> sealed;
  try {
    sealed = _session.encryptNote(_title, content);
    const quint64 order = _session.sealedForWriting(id, *sealed);
    if (!id) {
      auto creating = api.createStampedVaultNote(sealed->ciphertext, sealed->noteKeyWrapped);
      const VaultRowStamp created = co_await std::move(creating);
      session->noteWritten(created.id, *sealed, created.updatedAt, order);
      if (!self) co_return true;
      _noteId = created.id;
      _baseUpdatedAt = created.updatedAt;
    } else {
      auto updating = api.updateVaultNote(*id, sealed->ciphertext, sealed->noteKeyWrapped);
      const QString updatedAt = co_await std::move(updating);
      // A form kept earlier for a later connection is in this one: it must not follow it.
      session->noteWritten(*id, *sealed, updatedAt, order);
      if (!self) co_return true;
      _baseUpdatedAt = updatedAt;
    }
    Q_EMIT saved(*_noteId);
  } catch (const std::exception &error) {
    // Sealed while the key was there, but the key or the editor went before it arrived: the
    // session sends it at the next connection.
    if (sealed && (!self || session->locked())) {
      session->keepUnsent(id, *sealed, base);
      if (!self) co_return true;
      if (!id) _ready = false;
    } else {
      if (!self) co_return false;
      _dirty = true;
      // Only a stored note: writing it again is harmless, while a creation whose answer was lost
      // may already have made the note.
      if (id && dynamic_cast<const NetworkError *>(&error) && !_timer->isActive()) _timer->start(retryDelayMs);
    }
  }
  _saving = false;
  Q_EMIT saveFinished();
  co_return !_dirty;
}

QCoro::Task<bool> VaultNoteDraft::flush() {
  QPointer<VaultNoteDraft> self = this;
  _timer->stop();
  if (_saving) {
    auto finished = qCoro(this, &VaultNoteDraft::saveFinished);
    co_await std::move(finished);
  }
  if (!self) co_return false;
  auto saving = save();
  co_return co_await std::move(saving);
}

QCoro::Task<bool> VaultNoteDraft::flushOrKeep() {
  QPointer<VaultNoteDraft> self = this;
  auto flushing = flush();
  const bool flushed = co_await std::move(flushing);
  if (flushed) co_return true;
  co_return self && keepForLater();
}

bool VaultNoteDraft::keepForLater() {
  _timer->stop();
  if (!_ready || !_dirty) return !_dirty;
  if (_saving) return false;
  const std::optional<Json> content = currentContent();
  if (!content) return false;
  if (!_noteId && _title.trimmed().isEmpty() && isEmptyContent(*content)) return true;
  SealedNote sealed;
  try {
    sealed = _session.encryptNote(_title, *content);
  } catch (const std::exception &) {
    return false;
  }
  _dirty = false;
  _session.keepUnsent(_noteId, std::move(sealed), _baseUpdatedAt);
  // The session makes the new note; a save from here would make a second one.
  if (!_noteId) _ready = false;
  return true;
}

void VaultNoteDraft::sealBeforeLock() {
  // The key is about to go: seal what is pending now; the session sends it without the key.
  keepForLater();
}

QCoro::Task<QString> VaultNoteDraft::ensureNoteId() {
  if (_noteId) co_return *_noteId;
  QPointer<VaultNoteDraft> self = this;
  const std::optional<Json> content = currentContent();
  if (!content) throw std::runtime_error("the vault note's content cannot be read");
  VaultSession *session = &_session;
  const SealedNote sealed = _session.encryptNote(_title, *content);
  const quint64 order = _session.sealedForWriting(std::nullopt, sealed);
  auto creatingForFile = _session.api().createStampedVaultNote(sealed.ciphertext, sealed.noteKeyWrapped);
  const VaultRowStamp created = co_await std::move(creatingForFile);
  session->noteWritten(created.id, sealed, created.updatedAt, order);
  if (self) {
    _noteId = created.id;
    _baseUpdatedAt = created.updatedAt;
    Q_EMIT saved(created.id);
  }
  co_return created.id;
}

QCoro::Task<AttachmentUploadResult> VaultNoteDraft::uploadAttachment(QByteArray bytes, QString fileName, QString mime) {
  VaultApi &api = _session.api();
  auto ensuringNote = ensureNoteId();
  const QString noteId = co_await std::move(ensuringNote);
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
  const SealedBytes sealed = _session.encryptBytes(bytes);
  AttachmentUploadResult result;
  auto uploading = api.uploadEncryptedAttachment(sealed.bytes, fileName, hash, sealed.keyWrapped, mime, noteId);
  result.storagePath = co_await std::move(uploading);
  result.mime = mime;
  result.fileName = fileName;
  result.sizeBytes = bytes.size();
  result.hash = hash;
  co_return result;
}

QCoro::Task<std::optional<QByteArray>> VaultNoteDraft::resolveBytes(QString storagePath) {
  VaultApi &api = _session.api();
  auto wrappedKey = api.attachmentKeyWrapped(storagePath);
  const std::optional<QString> wrapped = co_await std::move(wrappedKey);
  auto downloading = api.downloadAttachment(storagePath);
  const QByteArray stored = co_await std::move(downloading);
  if (!wrapped) co_return stored;
  co_return _session.decryptBytes(stored, *wrapped);
}
