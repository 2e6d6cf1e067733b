#include "app/vault/vault_session.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QUuid>
#include <qcoro/qcorotask.h>
#include <exception>
#include <iterator>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/sync_rows.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_errors.h"
#include "app/vault/vault_kept_notes.h"
#include "engine/infra/clock.h"
#include "engine/infra/utc_time.h"

namespace detail_vault_session {

QString base64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

// Whether the row as read is not newer than `written`; a time that does not read is not newer.
bool notNewerThan(const std::optional<QString> &read, const QString &written) {
  const std::optional<UtcTime> readTime = read ? UtcTime::parseIso(*read) : std::nullopt;
  const std::optional<UtcTime> writtenTime = UtcTime::parseIso(written);
  return !readTime || !writtenTime || *readTime <= *writtenTime;
}

void appendPlainText(const Json &nodes, QString &out) {
  if (!nodes.is_array()) return;
  for (const Json &node : nodes) {
    if (!node.is_object()) continue;
    const Json *data = nullptr;
    if (node.contains("data") && !node["data"].is_null()) data = &node["data"];
    else if (node.contains("attributes")) data = &node["attributes"];
    if (data && data->is_object() && data->contains("delta") && (*data)["delta"].is_array())
      for (const Json &insert : (*data)["delta"])
        if (insert.is_object() && insert.contains("insert") && insert["insert"].is_string())
          out += fromStd(insert["insert"].get<std::string>());
    out += QLatin1Char('\n');
    if (node.contains("children")) appendPlainText(node["children"], out);
  }
}

}  // namespace detail_vault_session

using namespace detail_vault_session;

QString VaultSession::newNoteIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray VaultSession::formDigest(const QString &ciphertext) {
  return QCryptographicHash::hash(ciphertext.toLatin1(), QCryptographicHash::Sha256);
}

VaultSession::VaultSession(Clock &clock, BackendClient *backend, KeyValueStore *keptStore, QObject *parent)
    : QObject(parent), _keptStore(keptStore) {
  if (backend) _api = std::make_unique<VaultApi>(*backend);
  _idleTimer = clock.createTimer(this);
  _idleTimer->setSingleShot(true);
  connect(_idleTimer.get(), &ClockTimer::timeout, this, &VaultSession::lock);
}

VaultSession::~VaultSession() = default;

bool VaultSession::idleTimerRunning() const { return _idleTimer->isActive(); }

void VaultSession::setIdleMinutes(int minutes) {
  if (minutes == _idleMinutes) return;
  _idleMinutes = minutes;
  if (unlocked()) startIdle();
}

void VaultSession::startIdle() {
  _idleTimer->stop();
  if (_idleMinutes > 0) _idleTimer->start(_idleMinutes * 60'000);
}

QCoro::Task<> VaultSession::refresh() {
  QPointer<VaultSession> self = this;
  loadKept(signedInUser());
  bool hasVault = false;
  if (_api && _api->client().auth().currentUser()) {
    try {
      auto askingHasVault = _api->hasVault();
      hasVault = co_await std::move(askingHasVault);
    } catch (const std::exception &) {
      co_return;
    }
  }
  if (!self) co_return;
  _hasVault = hasVault;
  _loaded = true;
  Q_EMIT changed();
}

void VaultSession::reset() {
  if (_vaultKey) Q_EMIT aboutToLock();
  _vaultKey.reset();
  _hasVault = false;
  _loaded = false;
  // What this run wrote belongs to the user who signed out.
  _sealedForms.clear();
  _written.clear();
  _idleTimer->stop();
  Q_EMIT changed();
}

void VaultSession::touch() {
  if (unlocked()) startIdle();
}

void VaultSession::lock() {
  if (_vaultKey) Q_EMIT aboutToLock();
  // The key's bytes are wiped as soon as no running operation holds it any longer.
  _vaultKey.reset();
  _idleTimer->stop();
  Q_EMIT changed();
}

void VaultSession::keep(VaultKeyPtr key) {
  _vaultKey = std::move(key);
  _hasVault = true;
  _loaded = true;
  startIdle();
  Q_EMIT changed();
  // The unlock reached the server: what waited for a connection can go now.
  loadKept(signedInUser());
  if (!_unsent.empty()) QCoro::connect(sendUnsent(), this, [] {});
}

std::optional<QString> VaultSession::signedInUser() const {
  if (!_api) return std::nullopt;
  if (const std::optional<AuthUser> signedIn = _api->client().auth().currentUser()) return signedIn->id;
  return std::nullopt;
}

void VaultSession::loadKept(const std::optional<QString> &userId) {
  if (!_keptStore || !userId || userId->isEmpty() || _keptLoaded.contains(*userId)) return;
  _keptLoaded.append(*userId);
  // Every change of a user's kept notes comes after this read, so memory holds none of theirs yet;
  // kept by an earlier run, they are older than anything kept in this one.
  std::vector<UnsentVaultNote> earlier = VaultKeptNotes::read(*_keptStore, *userId);
  bool named = false;
  for (UnsentVaultNote &note : earlier)
    if (!note.noteId && !note.ownNoteId) note.ownNoteId = newNoteIdentifier(), named = true;
  _unsent.insert(_unsent.begin(), std::make_move_iterator(earlier.begin()), std::make_move_iterator(earlier.end()));
  if (named) writeKept(*userId);
}

void VaultSession::writeKept(const QString &userId) {
  // Without a user the note cannot be sent by anyone's session after this run either.
  if (!_keptStore || userId.isEmpty()) return;
  VaultKeptNotes::write(*_keptStore, userId, _unsent);
}

void VaultSession::keepUnsent(std::optional<QString> noteId, SealedNote sealed, std::optional<QString> baseUpdatedAt) {
  UnsentVaultNote note;
  note.noteId = std::move(noteId);
  note.sealed = std::move(sealed);
  note.baseUpdatedAt = std::move(baseUpdatedAt);
  keepUnsent(std::move(note));
}

void VaultSession::keepUnsent(UnsentVaultNote note) {
  note.userId = signedInUser().value_or(QString());
  // What an earlier run kept is read first, or writing this one would drop it from the store.
  loadKept(note.userId);
  if (!note.noteId && !note.ownNoteId) note.ownNoteId = newNoteIdentifier();
  if (note.order == 0) note.order = ++_formOrder;
  // The same row to be written. An edit already on its way as a note of its own is another: it is
  // the text of another moment.
  const auto sameNote = [&](const UnsentVaultNote &n) {
    if (n.userId != note.userId) return false;
    return note.ownNoteId ? n.ownNoteId == note.ownNoteId : !n.ownNoteId && n.noteId == note.noteId;
  };
  for (const UnsentVaultNote &n : _unsent)
    if (sameNote(n) && n.order > note.order) return;
  std::erase_if(_unsent, sameNote);
  const QString user = note.userId;
  _unsent.push_back(std::move(note));
  writeKept(user);
  QCoro::connect(sendUnsent(), this, [] {});
}

QCoro::Task<> VaultSession::sendUnsent() {
  if (!_api) co_return;
  if (_sendingUnsent) {
    _sendAgain = true;
    co_return;
  }
  QPointer<VaultSession> self = this;
  _sendingUnsent = true;
  do {
    _sendAgain = false;
    const std::optional<AuthUser> signedIn = _api->client().auth().currentUser();
    if (!signedIn) break;
    loadKept(signedIn->id);
    // Another user's notes are sealed with another vault key: they wait for that user.
    const std::vector<UnsentVaultNote> round = _unsent;
    QStringList copied;
    for (const UnsentVaultNote &note : round) {
      if (note.userId != signedIn->id) continue;
      // Overtaken by a save of the note, or replaced by a newer kept form, while others went out.
      if (!findKept(note)) continue;
      KeptSend outcome;
      try {
        auto sending = sendKept(note);
        outcome = co_await std::move(sending);
      } catch (const std::exception &) {
        // Stays kept for the next connection.
      }
      if (!self) co_return;
      if (outcome.fate == KeptFate::waits) continue;
      // Only the form that went leaves: a newer one kept meanwhile still has to follow.
      std::erase_if(_unsent, [&](const UnsentVaultNote &n) {
        return n.userId == note.userId && n.noteId == note.noteId && n.sealed.ciphertext == note.sealed.ciphertext;
      });
      writeKept(note.userId);
      if (outcome.fate == KeptFate::overtaken) continue;
      if (outcome.fate == KeptFate::copied) copied.append(outcome.title);
      Q_EMIT unsentSent(outcome.noteId);
    }
    if (!copied.isEmpty()) Q_EMIT unsentKeptAsCopies(copied);
  } while (_sendAgain);
  _sendingUnsent = false;
}

QCoro::Task<VaultSession::KeptSend> VaultSession::sendKept(UnsentVaultNote note) {
  QPointer<VaultSession> self = this;
  if (!note.ownNoteId && note.noteId) {
    auto writing = writeForm(*note.noteId, note.sealed, note.baseUpdatedAt, note.order, false, note.earlierForms);
    const VaultRowWrite write = co_await std::move(writing);
    if (!self) co_return {};
    switch (write.fate) {
      case VaultRowWrite::Fate::written:
        co_return KeptSend{KeptFate::sent, *note.noteId};
      case VaultRowWrite::Fate::overtaken:
        co_return KeptSend{KeptFate::overtaken};
      case VaultRowWrite::Fate::writtenMeanwhile:
        // The next send looks at the row once more.
        co_return {};
      case VaultRowWrite::Fate::changedElsewhere:
        break;
    }
    // Vault rows keep no versions: a row another device changed meanwhile (or that left the vault,
    // or is gone) would lose its text to this edit, so the edit becomes a note of its own, under one
    // identifier from now on.
    UnsentVaultNote *kept = findKept(note);
    if (!kept) co_return {};
    kept->ownNoteId = note.ownNoteId = newNoteIdentifier();
    writeKept(note.userId);
  }
  auto creating = createKept(std::move(note));
  co_return co_await std::move(creating);
}

QCoro::Task<VaultSession::KeptSend> VaultSession::createKept(UnsentVaultNote note) {
  QPointer<VaultSession> self = this;
  const QString id = *note.ownNoteId;
  if (note.noteId) {
    auto copying = makeCopy(id, note.sealed, note.order);
    const std::optional<VaultNoteCopy> copy = co_await std::move(copying);
    if (!self || !copy) co_return {};
    co_return KeptSend{KeptFate::copied, id, copy->title};
  }
  auto creating = writeForm(id, note.sealed, std::nullopt, note.order, true, note.earlierForms);
  const VaultRowWrite write = co_await std::move(creating);
  if (!self) co_return {};
  switch (write.fate) {
    case VaultRowWrite::Fate::overtaken:
      co_return KeptSend{KeptFate::overtaken};
    case VaultRowWrite::Fate::writtenMeanwhile:
      co_return {};
    default:
      // Also when the row under its identifier holds something else: an earlier try made it, and
      // it is there all the same.
      co_return KeptSend{KeptFate::sent, id};
  }
}

QCoro::Task<std::optional<VaultNoteCopy>> VaultSession::makeCopy(QString copyId, SealedNote sealed, quint64 order) {
  QPointer<VaultSession> self = this;
  std::optional<CopyForm> copy = resealAsCopy(sealed);
  if (!copy) co_return std::nullopt;
  auto creating = writeForm(copyId, copy->sealed, std::nullopt, order, true);
  const VaultRowWrite write = co_await std::move(creating);
  if (!self || write.fate == VaultRowWrite::Fate::writtenMeanwhile) co_return std::nullopt;
  // A row under the copy's identifier that holds something else was made by an earlier try.
  co_return VaultNoteCopy{copyId, write.updatedAt, copy->title, copy->copyTitle};
}

QCoro::Task<VaultNoteCopy> VaultSession::saveAsCopy(QString copyId, SealedNote sealed, quint64 order) {
  QPointer<VaultSession> self = this;
  auto copying = makeCopy(std::move(copyId), std::move(sealed), order);
  const std::optional<VaultNoteCopy> copy = co_await std::move(copying);
  if (!copy) throw std::runtime_error("the vault note's copy was not made");
  if (self) Q_EMIT unsentKeptAsCopies(QStringList{copy->title});
  co_return *copy;
}

QCoro::Task<std::optional<QString>> VaultSession::saveOutsideChangeAsCopy(QString noteId, QString copyId, QString title,
                                                                          Json content) {
  QPointer<VaultSession> self = this;
  requireKey();
  auto reading = _api->fetchVaultRow(noteId);
  const std::optional<VaultRowNow> row = co_await std::move(reading);
  if (!self) throw std::runtime_error("the vault session ended");
  if (row && row->liveVaultNote && !row->ciphertext.isEmpty() && !row->noteKeyWrapped.isEmpty()) {
    std::optional<OpenedNote> held;
    try {
      held = decryptNote(row->ciphertext, row->noteKeyWrapped);
    } catch (const std::exception &) {
      // A note that does not open holds nothing the change could be compared with: it is copied.
    }
    if (held && held->title.trimmed() == title.trimmed() &&
        sync_rows::canoniek(held->content) == sync_rows::canoniek(content))
      co_return std::nullopt;
  }
  const QString copyTitle = (_copyTitle ? _copyTitle(title) : title).trimmed();
  const SealedNote sealed = encryptNote(copyTitle, content);
  auto creating = writeForm(copyId, sealed, std::nullopt, sealedForWriting(copyId, sealed), true);
  const VaultRowWrite write = co_await std::move(creating);
  if (!self) throw std::runtime_error("the vault session ended");
  // A row under the copy's identifier that holds another form was made by an earlier try.
  if (write.fate == VaultRowWrite::Fate::writtenMeanwhile) throw std::runtime_error("the vault note was not made");
  Q_EMIT unsentSent(copyId);
  co_return copyTitle;
}

QCoro::Task<VaultRowWrite> VaultSession::writeForm(QString noteId, SealedNote sealed, std::optional<QString> baseUpdatedAt,
                                                   quint64 order, bool create, QList<QByteArray> earlierForms) {
  QPointer<VaultSession> self = this;
  // Once the row holds it, whatever else happens, its change was this device's own.
  _sealedForms[noteId].insert(formDigest(sealed.ciphertext), order);
  if (create) {
    auto creating = _api->createVaultNoteIfAbsent(noteId, sealed.ciphertext, sealed.noteKeyWrapped);
    const std::optional<VaultRowStamp> created = co_await std::move(creating);
    if (!self) co_return {};
    if (created) {
      noteWritten(noteId, sealed, created->updatedAt, order);
      co_return VaultRowWrite{VaultRowWrite::Fate::written, created->updatedAt};
    }
    // There already: an earlier try made it, and its answer was lost.
  } else if (baseUpdatedAt) {
    auto updating = _api->updateVaultNoteIfUnchanged(noteId, sealed.ciphertext, sealed.noteKeyWrapped, *baseUpdatedAt);
    const std::optional<QString> written = co_await std::move(updating);
    if (!self) co_return {};
    if (written) {
      noteWritten(noteId, sealed, *written, order);
      co_return VaultRowWrite{VaultRowWrite::Fate::written, *written};
    }
  }
  // The row is not as the form found it. Changed by this device itself (this very form, whose
  // answer was lost, or another form it wrote) it holds no one else's text.
  auto reading = _api->fetchVaultRow(noteId);
  const std::optional<VaultRowNow> row = co_await std::move(reading);
  if (!self) co_return {};
  if (!row || !row->liveVaultNote) co_return VaultRowWrite{VaultRowWrite::Fate::changedElsewhere};
  if (row->ciphertext == sealed.ciphertext) {
    noteWritten(noteId, sealed, row->updatedAt, order);
    co_return VaultRowWrite{VaultRowWrite::Fate::written, row->updatedAt};
  }
  std::optional<quint64> own = ownFormOrder(noteId, row->ciphertext);
  if (!own && earlierForms.contains(formDigest(row->ciphertext))) own = 0;
  if (!own) co_return VaultRowWrite{VaultRowWrite::Fate::changedElsewhere};
  if (*own > order) co_return VaultRowWrite{VaultRowWrite::Fate::overtaken};
  auto replacing = _api->updateVaultNoteIfUnchanged(noteId, sealed.ciphertext, sealed.noteKeyWrapped, row->updatedAt);
  const std::optional<QString> written = co_await std::move(replacing);
  if (!self) co_return {};
  if (!written) co_return VaultRowWrite{VaultRowWrite::Fate::writtenMeanwhile};
  noteWritten(noteId, sealed, *written, order);
  co_return VaultRowWrite{VaultRowWrite::Fate::written, *written};
}

UnsentVaultNote *VaultSession::findKept(const UnsentVaultNote &note) {
  for (UnsentVaultNote &n : _unsent)
    if (n.userId == note.userId && n.noteId == note.noteId && n.sealed.ciphertext == note.sealed.ciphertext) return &n;
  return nullptr;
}

std::optional<VaultSession::CopyForm> VaultSession::resealAsCopy(const SealedNote &sealed) const {
  if (locked()) return std::nullopt;
  OpenedNote opened = decryptNote(sealed.ciphertext, sealed.noteKeyWrapped);
  const QString copyTitle = _copyTitle ? _copyTitle(opened.title) : opened.title;
  return CopyForm{encryptNote(copyTitle, opened.content), opened.title, copyTitle.trimmed()};
}

VaultNoteForm VaultSession::newestForm(const QString &noteId, VaultNoteForm asRead) const {
  // A kept form stems from the row as it was then, not from what the server holds now.
  for (auto it = _unsent.rbegin(); it != _unsent.rend(); ++it)
    if (it->noteId == noteId && !it->ownNoteId) return VaultNoteForm{it->sealed, it->baseUpdatedAt};
  // A list read before this device's last write of the note still holds the row as it was.
  if (auto it = _written.constFind(noteId); it != _written.constEnd() && notNewerThan(asRead.updatedAt, it->updatedAt))
    return VaultNoteForm{it->sealed, it->updatedAt};
  return asRead;
}

quint64 VaultSession::sealedForWriting(const std::optional<QString> &noteId, const SealedNote &sealed) {
  const quint64 order = ++_formOrder;
  if (noteId) _sealedForms[*noteId].insert(formDigest(sealed.ciphertext), order);
  return order;
}

std::optional<quint64> VaultSession::ownFormOrder(const QString &noteId, const QString &ciphertext) const {
  const auto forms = _sealedForms.constFind(noteId);
  if (forms == _sealedForms.constEnd()) return std::nullopt;
  const auto form = forms->constFind(formDigest(ciphertext));
  if (form == forms->constEnd()) return std::nullopt;
  return *form;
}

void VaultSession::noteWritten(const QString &noteId, const SealedNote &sealed, const QString &updatedAt, quint64 order) {
  _sealedForms[noteId].insert(formDigest(sealed.ciphertext), order);
  if (!updatedAt.isEmpty() && order >= _written.value(noteId).order) _written.insert(noteId, WrittenForm{sealed, updatedAt, order});
  // A form kept before this one was sealed is in it already; one kept later still has to follow.
  loadKept(signedInUser());
  QStringList users;
  std::erase_if(_unsent, [&](const UnsentVaultNote &n) {
    if (n.noteId != noteId || n.ownNoteId || n.order > order) return false;
    if (!users.contains(n.userId)) users.append(n.userId);
    return true;
  });
  for (const QString &user : users) writeKept(user);
}

VaultKeyPtr VaultSession::requireKey() const {
  if (!_vaultKey) throw VaultException(QStringLiteral("locked"));
  return _vaultKey;
}

QCoro::Task<QString> VaultSession::setup(QString pin) {
  QPointer<VaultSession> self = this;
  const VaultKeyPtr vaultKey = VaultCrypto::newKey();
  const QByteArray saltPin = VaultCrypto::randomBytes(VaultCrypto::saltSize);
  const QByteArray saltRecovery = VaultCrypto::randomBytes(VaultCrypto::saltSize);
  const QString code = VaultCrypto::makeRecoveryCode();
  auto derivingPinKey = VaultCrypto::deriveKey(pin, saltPin);
  const VaultKeyPtr pinKey = co_await std::move(derivingPinKey);
  auto peppering = _api->pepperKey(pinKey->bytes());
  const QByteArray pepperedBytes = co_await std::move(peppering);
  const VaultKeyPtr peppered = VaultCrypto::keyFromBytes(pepperedBytes);
  const QString vkPin = VaultCrypto::wrapKey(*peppered, *vaultKey);
  auto derivingRecoveryKey = VaultCrypto::deriveKey(code, saltRecovery);
  const VaultKeyPtr recoveryKey = co_await std::move(derivingRecoveryKey);
  const QString vkRecovery = VaultCrypto::wrapKey(*recoveryKey, *vaultKey);
  auto insertingKeys = _api->insertKeys(base64(saltPin), base64(saltRecovery), vkPin, vkRecovery);
  co_await std::move(insertingKeys);
  if (self) keep(vaultKey);
  co_return code;
}

QCoro::Task<> VaultSession::unlockWithPin(QString pin) {
  QPointer<VaultSession> self = this;
  auto readingKeyRow = _api->fetchKeyRow();
  const std::optional<VaultKeyRow> row = co_await std::move(readingKeyRow);
  if (!row) throw VaultException(QStringLiteral("no_vault"));
  VaultKeyPtr pinKey;
  try {
    auto derivingPinKey = VaultCrypto::deriveKey(pin, VaultCrypto::unb64(row->saltPin));
    pinKey = co_await std::move(derivingPinKey);
  } catch (const VaultCryptoError &) {
    throw VaultException(QStringLiteral("wrong_pin"));
  }
  auto peppering = _api->pepperKey(pinKey->bytes());
  const QByteArray pepperedBytes = co_await std::move(peppering);
  VaultKeyPtr vaultKey;
  // Whatever goes wrong opening the wrap with the peppered key, a key of the wrong length
  // included, means this PIN does not open it.
  try {
    vaultKey = VaultCrypto::unwrapKey(*VaultCrypto::keyFromBytes(pepperedBytes), row->vkPin);
  } catch (const std::exception &) {
    throw VaultException(QStringLiteral("wrong_pin"));
  }
  if (!self) co_return;
  _vaultKey = vaultKey;
  auto resettingLockout = _api->resetLockout();
  co_await std::move(resettingLockout);
  if (self) keep(vaultKey);
}

QCoro::Task<> VaultSession::unlockWithRecovery(QString code) {
  QPointer<VaultSession> self = this;
  auto readingKeyRow = _api->fetchKeyRow();
  const std::optional<VaultKeyRow> row = co_await std::move(readingKeyRow);
  if (!row) throw VaultException(QStringLiteral("no_vault"));
  // Hyphens and inner spaces stay: a code is typed as it was shown.
  const QString normalised = code.trimmed().toUpper();
  VaultKeyPtr vaultKey;
  try {
    auto derivingRecoveryKey = VaultCrypto::deriveKey(normalised, VaultCrypto::unb64(row->saltRecovery));
    const VaultKeyPtr recoveryKey = co_await std::move(derivingRecoveryKey);
    vaultKey = VaultCrypto::unwrapKey(*recoveryKey, row->vkRecovery);
  } catch (const VaultCryptoError &) {
    throw VaultException(QStringLiteral("wrong_recovery"));
  }
  if (!self) co_return;
  _vaultKey = vaultKey;
  auto resettingLockout = _api->resetLockout();
  co_await std::move(resettingLockout);
  if (self) keep(vaultKey);
}

QCoro::Task<> VaultSession::changePin(QString newPin) {
  const VaultKeyPtr vaultKey = requireKey();
  const QByteArray salt = VaultCrypto::randomBytes(VaultCrypto::saltSize);
  auto derivingPinKey = VaultCrypto::deriveKey(newPin, salt);
  const VaultKeyPtr pinKey = co_await std::move(derivingPinKey);
  auto peppering = _api->pepperKey(pinKey->bytes());
  const QByteArray pepperedBytes = co_await std::move(peppering);
  const VaultKeyPtr peppered = VaultCrypto::keyFromBytes(pepperedBytes);
  const QString vkPin = VaultCrypto::wrapKey(*peppered, *vaultKey);
  auto storingPinWrap = _api->updateWraps(vkPin, base64(salt), std::nullopt, std::nullopt);
  co_await std::move(storingPinWrap);
  auto resettingLockout = _api->resetLockout();
  co_await std::move(resettingLockout);
}

QCoro::Task<QString> VaultSession::regenerateRecovery() {
  const VaultKeyPtr vaultKey = requireKey();
  const QByteArray salt = VaultCrypto::randomBytes(VaultCrypto::saltSize);
  const QString code = VaultCrypto::makeRecoveryCode();
  auto derivingRecoveryKey = VaultCrypto::deriveKey(code, salt);
  const VaultKeyPtr recoveryKey = co_await std::move(derivingRecoveryKey);
  const QString vkRecovery = VaultCrypto::wrapKey(*recoveryKey, *vaultKey);
  auto storingRecoveryWrap = _api->updateWraps(std::nullopt, std::nullopt, vkRecovery, base64(salt));
  co_await std::move(storingRecoveryWrap);
  co_return code;
}

SealedNote VaultSession::encryptNote(const QString &title, const Json &content) const {
  const VaultKeyPtr vaultKey = requireKey();
  const VaultKeyPtr noteKey = VaultCrypto::newKey();
  Json plain = Json::object();
  plain["title"] = toStd(title.trimmed());
  plain["content"] = content.is_object() ? content : Json::object();
  return SealedNote{VaultCrypto::seal(*noteKey, QByteArray::fromStdString(plain.dump())),
                    VaultCrypto::wrapKey(*vaultKey, *noteKey)};
}

OpenedNote VaultSession::decryptNote(const QString &ciphertext, const QString &noteKeyWrapped) const {
  const VaultKeyPtr vaultKey = requireKey();
  const VaultKeyPtr noteKey = VaultCrypto::unwrapKey(*vaultKey, noteKeyWrapped);
  const QByteArray plain = VaultCrypto::open(*noteKey, ciphertext);
  Json parsed = parseJson(std::string_view(plain.constData(), std::size_t(plain.size())), false);
  if (!parsed.is_object()) throw std::runtime_error("the vault note is not a JSON object");
  OpenedNote note;
  if (parsed.contains("title") && parsed["title"].is_string()) note.title = fromStd(parsed["title"].get<std::string>());
  // Moved, not copied: a long note's document is the bulk of opening it.
  if (parsed.contains("content") && parsed["content"].is_object()) note.content = std::move(parsed["content"]);
  return note;
}

SealedBytes VaultSession::encryptBytes(const QByteArray &plain) const {
  const VaultKeyPtr vaultKey = requireKey();
  const VaultKeyPtr fileKey = VaultCrypto::newKey();
  return SealedBytes{VaultCrypto::sealRaw(*fileKey, plain), VaultCrypto::wrapKey(*vaultKey, *fileKey)};
}

QByteArray VaultSession::decryptBytes(const QByteArray &sealed, const QString &keyWrapped) const {
  const VaultKeyPtr vaultKey = requireKey();
  const VaultKeyPtr fileKey = VaultCrypto::unwrapKey(*vaultKey, keyWrapped);
  return VaultCrypto::openRaw(*fileKey, sealed);
}

QString VaultSession::plainText(const Json &content) {
  if (!content.is_object() || !content.contains("document") || !content["document"].is_object()) return {};
  QString out;
  const Json &document = content["document"];
  if (document.contains("children")) appendPlainText(document["children"], out);
  return out.trimmed();
}
