#include "app/vault/vault_note_draft.h"

#include <algorithm>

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
  for (const Json &insert : data["delta"]) {
    if (!insert.is_object() || !insert.contains("insert") || !insert["insert"].is_string()) return false;
    if (!QString::fromStdString(insert["insert"].get<std::string>()).trimmed().isEmpty()) return false;
  }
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
    _openedForm = VaultSession::formDigest(ciphertext);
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
  // No text is empty, as long as nothing else was put in: a picture, a divider or a formula
  // alone is something to keep.
  return std::all_of(children.begin(), children.end(), [](const Json &child) { return isEmptyParagraph(child); });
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
  const bool create = !_noteId;
  const QString id = create ? newNoteId() : *_noteId;
  const std::optional<QString> base = _baseUpdatedAt;
  std::optional<QString> copyId = _copyId;
  const QList<QByteArray> before = formsBefore();
  std::optional<SealedNote> sealed;
  quint64 order = 0;
  try {
    sealed = _session.encryptNote(_title, content);
    order = _session.sealedForWriting(id, *sealed);
    _inFlight = VaultSession::formDigest(sealed->ciphertext);
    auto writing = session->writeForm(id, *sealed, base, order, create, before);
    const VaultRowWrite write = co_await std::move(writing);
    if (self) _inFlight.clear();
    switch (write.fate) {
      case VaultRowWrite::Fate::written:
      case VaultRowWrite::Fate::overtaken:
        // Overtaken: a later form of this device's is on the row, and it holds all of this one.
        if (!self) co_return true;
        _noteId = id;
        if (!write.updatedAt.isEmpty()) _baseUpdatedAt = write.updatedAt;
        Q_EMIT saved(id);
        break;
      case VaultRowWrite::Fate::writtenMeanwhile:
        throw std::runtime_error("the vault note changed as it was saved");
      case VaultRowWrite::Fate::changedElsewhere: {
        // Another device changed the row, moved it out or deleted it: the vault keeps no versions,
        // so what was typed goes to a note of its own, once, and is edited there from now on.
        if (!self || session->locked()) throw std::runtime_error("the vault note's row is not this edit's");
        if (!copyId) copyId = _copyId = VaultSession::newNoteIdentifier();
        auto copying = session->saveAsCopy(*copyId, *sealed, order);
        const VaultNoteCopy copy = co_await std::move(copying);
        if (!self) co_return true;
        _noteId = copy.noteId;
        _baseUpdatedAt = copy.updatedAt.isEmpty() ? std::nullopt : std::optional<QString>(copy.updatedAt);
        _copyId.reset();
        _openedForm.clear();
        // A title typed meanwhile is newer than the copy's: it stays, and goes with the next save.
        if (_title.trimmed() == copy.title) {
          _title = copy.copyTitle;
          Q_EMIT titleReplaced(copy.copyTitle);
        }
        Q_EMIT saved(copy.noteId);
        break;
      }
    }
  } catch (const std::exception &error) {
    if (self) _inFlight.clear();
    // Sealed while the key was there, but the key or the editor went before it arrived: the
    // session sends it at the next connection (unless a newer form of the note is kept already).
    if (sealed && (!self || session->locked())) {
      UnsentVaultNote kept;
      if (create) kept.ownNoteId = id;
      else kept.noteId = id, kept.ownNoteId = copyId;
      kept.sealed = *sealed;
      kept.baseUpdatedAt = base;
      kept.order = order;
      kept.earlierForms = before;
      session->keepUnsent(std::move(kept));
      if (!self) co_return true;
      if (create) _ready = false;
    } else {
      if (!self) co_return false;
      _dirty = true;
      // A stored note only: writing it again is harmless; a new note is made when the person
      // leaves it or types on, as before.
      if (!create && dynamic_cast<const NetworkError *>(&error) && !_timer->isActive()) _timer->start(retryDelayMs);
    }
  }
  _saving = false;
  Q_EMIT saveFinished();
  co_return !_dirty;
}

QList<QByteArray> VaultNoteDraft::formsBefore() const {
  if (_openedForm.isEmpty()) return {};
  return {_openedForm};
}

QString VaultNoteDraft::newNoteId() {
  if (!_newId) _newId = VaultSession::newNoteIdentifier();
  return *_newId;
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
  const std::optional<Json> content = currentContent();
  if (!content) return false;
  if (!_noteId && _title.trimmed().isEmpty() && isEmptyContent(*content)) return true;
  UnsentVaultNote kept;
  try {
    kept.sealed = _session.encryptNote(_title, *content);
  } catch (const std::exception &) {
    return false;
  }
  // A new note goes out under the identifier a save on its way creates it under; an edit whose
  // copy is being made goes to that copy.
  kept.noteId = _noteId;
  kept.ownNoteId = _noteId ? _copyId : std::optional<QString>(newNoteId());
  kept.baseUpdatedAt = _baseUpdatedAt;
  // A save still on its way may land before this form goes: the row then holds this device's own
  // text, also for a later run that never heard its answer.
  kept.earlierForms = formsBefore();
  if (!_inFlight.isEmpty()) kept.earlierForms.append(_inFlight);
  _dirty = false;
  _session.keepUnsent(std::move(kept));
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
  const QString id = newNoteId();
  const SealedNote sealed = _session.encryptNote(_title, *content);
  const quint64 order = _session.sealedForWriting(id, sealed);
  auto creatingForFile = session->writeForm(id, sealed, std::nullopt, order, true);
  const VaultRowWrite created = co_await std::move(creatingForFile);
  if (created.fate == VaultRowWrite::Fate::writtenMeanwhile || created.fate == VaultRowWrite::Fate::changedElsewhere)
    throw std::runtime_error("the vault note was not created");
  if (self && !_noteId) {
    _noteId = id;
    if (!created.updatedAt.isEmpty()) _baseUpdatedAt = created.updatedAt;
    Q_EMIT saved(id);
  }
  co_return id;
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
