/*
 * Writes and reads the encrypted backup container: a JSON header line, then records made of a
 * 4-byte big-endian length and a sealed piece. Two writers share ContainerSealer: sealChunks()
 * pulls its pieces from a source, SealingBackupSink cuts pushed bytes into pieces. openChunks()
 * reads the container back through BackupByteReader. Each piece is bound to the header's digest,
 * its own index and a last-piece flag, so a record that is moved, left out or put under another
 * header does not open. Pieces must therefore be written in the order they were sealed, with the
 * flag set on the final one alone.
 */
#include "app/backup/backup_codec.h"

#include <QCryptographicHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <cstring>
#include <utility>
#include <qcoro/qcorofuture.h>

#include "app/backup/backup_records.h"
#include "app/backup/backup_yield.h"
#include "app/vault/vault_crypto.h"
#include "app/vault/vault_errors.h"
#include "engine/infra/json.h"
#include "engine/infra/json_number.h"

namespace detail_backup_codec {

// The longest sealed record openChunks() accepts: a full piece plus what sealing adds to it.
constexpr qsizetype maxRecordBytes = backup_codec::chunkBytes + VaultCrypto::overhead;
// A version 1 container is one blob; it is opened in memory, so its size is bounded.
constexpr qsizetype maxSingleBlobBytes = qsizetype(1) << 30;
// checkVerifier() compares with this exact text, so changing it would make every verifier already
// stored fail.
const char *const verifierText = "marlowen-backup-verifier1";

// Builds the additional data of a piece: 32 digest bytes, 4 index bytes and 1 flag byte. Index 1
// with more to come ends in 00 00 00 01 00. Sealing and opening must build it alike to the byte,
// or nothing opens.
QByteArray aad(const QByteArray &digest, quint32 index, bool last) {
  QByteArray out = digest;
  char be[4];
  qToBigEndian(index, be);
  out.append(be, 4);
  out.append(last ? '\1' : '\0');
  return out;
}

// None when the blob does not open: a wrong key, a changed byte, other additional data, too short.
std::optional<QByteArray> openOrNone(const VaultKey &key, const QByteArray &blob, const QByteArray &additional) {
  try {
    return VaultCrypto::openRawAad(key, blob, additional);
  } catch (const VaultCryptoError &) {
    return std::nullopt;
  }
}

// Sealing and opening pieces run on one thread of their own: the few buffers of a piece are then
// reused from that thread's heap instead of growing a heap on each thread of the shared pool.
struct PieceThread : QThreadPool {
  PieceThread() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(PieceThread, pieceThreadPool)
QThreadPool *pieceThread() { return pieceThreadPool(); }

// Off the interface thread: opening a piece of 4 MiB takes a few milliseconds.
QCoro::Task<std::optional<QByteArray>> openOffThread(VaultKeyPtr key, QByteArray blob, QByteArray additional) {
  // Captured by value, so the worker's buffers do not depend on the coroutine's frame.
  auto opening = QtConcurrent::run(pieceThread(), [key, blob, additional] { return openOrNone(*key, blob, additional); });
  co_return co_await std::move(opening);
}

}  // namespace detail_backup_codec

using namespace detail_backup_codec;

QCoro::Task<ContainerSealer> ContainerSealer::start(QString passphrase) {
  ContainerSealer sealer;
  const QByteArray salt = VaultCrypto::randomBytes(VaultCrypto::saltSize);
  auto deriving = VaultCrypto::deriveKey(std::move(passphrase), salt);
  sealer._key = co_await std::move(deriving);
  // Put together as text because these exact bytes are hashed. The same JSON with other spacing or
  // key order would give another digest, and no piece would open.
  sealer._header = QByteArrayLiteral(R"({"format":"marlowen-backup","v":2,"kdf":"argon2id","params":{"m":)") +
                   QByteArray::number(VaultCrypto::argonMemoryKiB) + QByteArrayLiteral(R"(,"t":)") +
                   QByteArray::number(VaultCrypto::argonPasses) + QByteArrayLiteral(R"(,"p":)") +
                   QByteArray::number(VaultCrypto::argonLanes) + QByteArrayLiteral(R"(},"salt":")") + salt.toBase64() +
                   QByteArrayLiteral(R"(","chunk":)") + QByteArray::number(backup_codec::chunkBytes) + "}";
  sealer._digest = QCryptographicHash::hash(sealer._header, QCryptographicHash::Sha256);
  co_return sealer;
}

// The line feed ends the header but is not part of the digest; readLine() likewise drops it before
// openChunks() hashes the line.
QByteArray ContainerSealer::headerBytes() const { return _header + '\n'; }

QCoro::Task<QByteArray> ContainerSealer::sealNext(QByteArray piece, bool last) {
  const VaultKeyPtr key = _key;
  // The index is taken before the work goes to the other thread, so pieces are numbered in the
  // order of the calls.
  const QByteArray data = aad(_digest, _index++, last);
  auto sealing = QtConcurrent::run(pieceThread(), [key, data, piece] {
    const QByteArray sealed = VaultCrypto::sealRawAad(*key, piece, data);
    // Length and sealed bytes form one buffer, written in one go: 1000 sealed bytes give a record
    // of 1004 that starts 00 00 03 E8. The length does not count its own four bytes.
    QByteArray record(4 + sealed.size(), Qt::Uninitialized);
    qToBigEndian(quint32(sealed.size()), record.data());
    std::memcpy(record.data() + 4, sealed.constData(), size_t(sealed.size()));
    return record;
  });
  co_return co_await std::move(sealing);
}

SealingBackupSink::SealingBackupSink(ContainerSealer sealer, BackupBytesWrite write, BackupIsCancelled isCancelled,
                                     BackupBytesProgress onProgress)
    : _sealer(std::move(sealer)), _write(std::move(write)), _isCancelled(std::move(isCancelled)),
      _onProgress(std::move(onProgress)) {}

QCoro::Task<> SealingBackupSink::sealPiece(QByteArray piece, bool last) {
  // Cancelling is noticed between pieces. What has been written by then stays with the receiver as
  // an incomplete container.
  if (_isCancelled && _isCancelled()) throw BackupCancelledException();
  if (!_headerWritten) {
    // The header goes out with the first piece, and the flag is set before the wait so that it is
    // written once.
    _headerWritten = true;
    auto headerWritten = _write(_sealer.headerBytes());
    co_await std::move(headerWritten);
  }
  // Taken before the piece is moved away. Progress counts plain bytes, not the larger sealed ones.
  const qsizetype length = piece.size();
  auto sealedRecord = _sealer.sealNext(std::move(piece), last);
  QByteArray record = co_await std::move(sealedRecord);
  auto recordWritten = _write(std::move(record));
  co_await std::move(recordWritten);
  _sealed += length;
  if (_onProgress) _onProgress(_sealed);
}

// Only buffers, since it cannot wait for sealing: full pieces pile up in _full until flush() or
// finish(), so a long export has to flush in between. If a piece held 4 bytes, writing 10 would
// leave two pieces in _full and 2 bytes in _pending; writing 8 would leave one in _full and a full
// _pending.
void SealingBackupSink::write(QByteArrayView bytes) {
  while (!bytes.isEmpty()) {
    // A full piece is set aside only once a byte follows it: until then it may be the last.
    if (_pending.size() == backup_codec::chunkBytes) _full.append(std::exchange(_pending, QByteArray()));
    // The exchange above leaves an array without capacity; reserving a whole piece at once spares
    // repeated growth.
    if (_pending.capacity() < backup_codec::chunkBytes) _pending.reserve(backup_codec::chunkBytes);
    const qsizetype taken = std::min(backup_codec::chunkBytes - _pending.size(), bytes.size());
    _pending.append(bytes.first(taken));
    bytes = bytes.sliced(taken);
  }
}

QCoro::Task<> SealingBackupSink::flush() {
  while (!_full.isEmpty()) {
    // Each piece in _full was followed by another byte, so none of them is the last. It leaves the
    // queue before the wait, and a piece added meanwhile is picked up by the loop.
    auto pieceSealed = sealPiece(_full.takeFirst(), false);
    co_await std::move(pieceSealed);
  }
}

// Call once, after the last write(). It seals _pending even when empty, so a backup without data
// still gets a header and a piece marked as last.
QCoro::Task<> SealingBackupSink::finish() {
  co_await flush();
  auto lastSealed = sealPiece(std::exchange(_pending, QByteArray()), true);
  co_await std::move(lastSealed);
}

QCoro::Task<> BackupCodec::sealChunks(BackupIsCancelled isCancelled, BackupBytesSource nextPlain,
                                      BackupBytesProgress onProgress, QString passphrase, BackupBytesWrite write) {
  auto startedSealer = ContainerSealer::start(std::move(passphrase));
  ContainerSealer sealer = co_await std::move(startedSealer);
  auto headerWritten = write(sealer.headerBytes());
  co_await std::move(headerWritten);
  // A source that yields nothing still gives one empty piece, sealed as the last.
  QByteArray current = (co_await nextPlain()).value_or(QByteArray());
  qint64 total = 0;
  while (!(isCancelled && isCancelled())) {
    // Reads one piece ahead, because the last-piece flag has to be known before sealing. With
    // pieces A and B, A is sealed as index 0 with more to come; the read after B finds none, so B
    // is index 1 and last.
    std::optional<QByteArray> next = co_await nextPlain();
    const bool last = !next;
    const qsizetype length = current.size();
    auto sealing = sealer.sealNext(std::move(current), last);
    QByteArray record = co_await std::move(sealing);
    auto recordWritten = write(std::move(record));
    co_await std::move(recordWritten);
    total += length;
    if (onProgress) onProgress(total);
    co_await backupYield();
    if (last) co_return;
    current = std::move(*next);
  }
  // Reached only by cancelling, as the last piece returns from inside the loop.
  throw BackupCancelledException();
}

// Plain pieces are passed to `write` as soon as they open, so a failure further on leaves the
// receiver with the beginning of a backup. Only a normal return means that the last piece was
// seen, and the caller must discard the output otherwise.
QCoro::Task<> BackupCodec::openChunks(BackupIsCancelled isCancelled, BackupBytesSource readNext,
                                      BackupBytesProgress onProgress, QString passphrase, BackupBytesWrite write) {
  BackupByteReader reader(std::move(readNext));
  const QByteArray headerLine = co_await reader.readLine();
  Json header;
  try {
    header = parseJson(std::string_view(headerLine.constData(), size_t(headerLine.size())));
  } catch (const std::exception &) {
    throw BackupFormatError("ongeldige header");
  }
  if (!header.is_object()) throw BackupFormatError("ongeldige header");
  auto format = header.find("format");
  if (format == header.end() || !format->is_string() || format->get<std::string>() != "marlowen-backup")
    throw BackupFormatError("geen Marlowen-back-up");
  // A header without "v" counts as version 1.
  int64_t version = 1;
  if (auto v = header.find("v"); v != header.end()) {
    const std::optional<int64_t> read = jsonWholeNumber(*v);
    if (!read) throw BackupFormatError("header: \"v\" is geen getal");
    version = *read;
  }
  auto saltText = header.find("salt");
  if (saltText == header.end() || !saltText->is_string())
    throw BackupFormatError("header: \"salt\" ontbreekt", BackupFault::badSalt);
  // Strict decoding: by default Qt skips characters that are not Base64 and would derive a key
  // from whatever is left.
  const auto salt = QByteArray::fromBase64Encoding(QByteArray::fromStdString(saltText->get<std::string>()),
                                                   QByteArray::AbortOnBase64DecodingErrors);
  if (!salt) throw BackupFormatError("header: \"salt\" is geen Base64", BackupFault::badSalt);
  // The key is derived from exactly this many bytes; any other salt cannot be from a backup.
  if (salt.decoded.size() != VaultCrypto::saltSize)
    throw BackupFormatError("header: \"salt\" is geen " + std::to_string(VaultCrypto::saltSize) + " bytes",
                            BackupFault::badSalt);
  auto deriving = VaultCrypto::deriveKey(std::move(passphrase), *salt);
  const VaultKeyPtr key = co_await std::move(deriving);

  // Version 1 has no records: all that follows the header is one blob, sealed without additional
  // data.
  if (version <= 1) {
    auto wholeBlob = reader.readAllRemaining(maxSingleBlobBytes);
    const QByteArray blob = co_await std::move(wholeBlob);
    auto opening = openOffThread(key, blob, QByteArray());
    std::optional<QByteArray> plain = co_await std::move(opening);
    // With a single blob nothing tells damage from a wrong password, so either is reported as the
    // latter.
    if (!plain) throw WrongPassphraseException();
    const qint64 length = plain->size();
    auto plainWritten = write(std::move(*plain));
    co_await std::move(plainWritten);
    if (onProgress) onProgress(length);
    co_return;
  }

  // Hashes the line as it was read, not the parsed JSON, to match the digest the sealer took.
  const QByteArray digest = QCryptographicHash::hash(headerLine, QCryptographicHash::Sha256);
  qint64 total = 0;
  for (quint32 index = 0;; ++index) {
    if (isCancelled && isCancelled()) throw BackupCancelledException();
    auto lengthBytesRead = reader.readExact(4);
    const QByteArray lengthBytes = co_await std::move(lengthBytesRead);
    const quint32 length = qFromBigEndian<quint32>(lengthBytes.constData());
    // A length the writer never makes is damage, found before anything is allocated for it.
    if (length < quint32(VaultCrypto::overhead) || length > quint32(maxRecordBytes))
      throw BackupFormatError("back-up beschadigd");
    auto sealedRead = reader.readExact(qsizetype(length));
    const QByteArray sealed = co_await std::move(sealedRead);
    // The flag is inferred from whether a byte follows, and opening the piece then confirms it. If
    // the third of three records is cut off, the second looks like the last, but it was sealed
    // with more to come and fails to open.
    const bool last = !(co_await reader.hasMore());
    const QByteArray data = aad(digest, index, last);
    auto opening = openOffThread(key, sealed, data);
    std::optional<QByteArray> plain = co_await std::move(opening);
    if (!plain) {
      // Bytes after the real last piece make it fail as a piece with more to come: opened as the
      // last one, it tells those bytes apart from damage or a wrong password.
      if (!last) {
        auto openedAsLast = openOffThread(key, sealed, aad(digest, index, true));
        if (co_await std::move(openedAsLast))
          throw BackupFormatError("gegevens na het einde van de back-up", BackupFault::dataAfterEnd);
      }
      // Once piece 0 has opened, the key is known to be right, so a later failure can only be
      // damage or missing data.
      if (index == 0) throw WrongPassphraseException();
      throw BackupFormatError("back-up beschadigd of onvolledig");
    }
    total += plain->size();
    auto plainWritten = write(std::move(*plain));
    co_await std::move(plainWritten);
    if (onProgress) onProgress(total);
    co_await backupYield();
    if (last) co_return;
  }
}

// Reads until `count` bytes are buffered or the source ends. It does not fail on a shortage: each
// caller checks _buffered itself. After the end the source is not asked again.
QCoro::Task<> BackupByteReader::fill(qsizetype count) {
  while (_buffered < count && !_ended) {
    std::optional<QByteArray> piece = co_await _source();
    if (!piece) {
      _ended = true;
      break;
    }
    // Only none marks the end; an empty piece is skipped. So the queue holds no empty pieces, and
    // there is a front piece whenever _buffered is above zero.
    if (piece->isEmpty()) continue;
    _buffered += piece->size();
    _pieces.append(std::move(*piece));
  }
}

// Needs at least `count` bytes buffered, or it would run past the end of the queue. With pieces of
// 3 and 5 bytes, take(4) uses up the first, cuts one byte from the second and leaves 4.
QByteArray BackupByteReader::take(qsizetype count) {
  QByteArray out;
  out.reserve(count);
  while (count > 0) {
    QByteArray &front = _pieces.front();
    if (front.size() <= count) {
      count -= front.size();
      _buffered -= front.size();
      out.append(front);
      _pieces.removeFirst();
    } else {
      out.append(front.constData(), count);
      front.remove(0, count);
      _buffered -= count;
      count = 0;
    }
  }
  return out;
}

QCoro::Task<QByteArray> BackupByteReader::readLine() {
  QByteArray line;
  for (;;) {
    auto filled = fill(1);
    co_await std::move(filled);
    if (_buffered == 0) throw BackupFormatError("geen header");
    QByteArray &front = _pieces.front();
    const qsizetype feed = front.indexOf('\n');
    const qsizetype part = feed >= 0 ? feed : front.size();
    // Checked before the bytes are taken, so input without a line feed fails at the limit instead
    // of being gathered whole.
    if (line.size() + part > backup_codec::maxHeaderBytes) throw BackupFormatError("geen header");
    if (feed >= 0) {
      line.append(take(feed));
      // Removes the line feed itself, so that the next read starts at the first record.
      take(1);
      co_return line;
    }
    line.append(take(front.size()));
  }
}

QCoro::Task<QByteArray> BackupByteReader::readExact(qsizetype count) {
  auto filled = fill(count);
  co_await std::move(filled);
  if (_buffered < count) throw BackupFormatError("onverwacht einde van back-up");
  co_return take(count);
}

// May read a piece ahead, which stays buffered for the next read.
QCoro::Task<bool> BackupByteReader::hasMore() {
  auto filled = fill(1);
  co_await std::move(filled);
  co_return _buffered > 0;
}

QCoro::Task<QByteArray> BackupByteReader::readAllRemaining(qsizetype limit) {
  // One byte past the limit is enough to know that the rest is too long, without reading all of
  // it.
  auto filled = fill(limit + 1);
  co_await std::move(filled);
  if (_buffered > limit) throw BackupFormatError("back-up beschadigd");
  co_return take(_buffered);
}

namespace EncryptedBackup {

// Seals a known text under a key from a fresh salt, so a password can be checked later without
// being stored. The key is derived on the calling thread, which waits for it.
BackupVerifier makeVerifier(const QString &passphrase) {
  const QByteArray salt = VaultCrypto::randomBytes(VaultCrypto::saltSize);
  const VaultKeyPtr key = VaultCrypto::deriveKeyNow(passphrase, salt);
  return {VaultCrypto::sealText(*key, QString::fromLatin1(verifierText)), QString::fromLatin1(salt.toBase64())};
}

bool checkVerifier(const QString &passphrase, const QString &salt, const QString &blob) {
  try {
    const VaultKeyPtr key = VaultCrypto::deriveKeyNow(passphrase, VaultCrypto::unb64(salt));
    return VaultCrypto::openText(*key, blob) == QLatin1String(verifierText);
  } catch (const std::exception &) {
    // A wrong password, an unreadable salt and a changed blob all end here and get the same
    // answer.
    return false;
  }
}

}  // namespace EncryptedBackup
