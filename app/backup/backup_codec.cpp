#include "app/backup/backup_codec.h"

#include <QCryptographicHash>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <qcoro/qcorofuture.h>

#include "app/backup/backup_crypto.h"
#include "app/backup/backup_records.h"
#include "app/backup/backup_yield.h"
#include "engine/infra/json.h"

namespace detail_backup_codec {

constexpr qsizetype maxRecordBytes = backup_codec::chunkBytes + backup_crypto::blobOverhead;
// A version 1 container is one blob; it is opened in memory, so its size is bounded.
constexpr qsizetype maxSingleBlobBytes = qsizetype(1) << 30;
const char *const verifierText = "marlowen-backup-verifier1";

QByteArray aad(const QByteArray &digest, quint32 index, bool last) {
  QByteArray out = digest;
  char be[4];
  qToBigEndian(index, be);
  out.append(be, 4);
  out.append(last ? '\1' : '\0');
  return out;
}


QCoro::Task<QByteArray> deriveOffThread(QString passphrase, QByteArray salt) {
  auto awaited0 = QtConcurrent::run([passphrase, salt] { return backup_crypto::deriveKey(passphrase, salt); });
  co_return co_await std::move(awaited0);
}

}  // namespace detail_backup_codec

using namespace detail_backup_codec;

QCoro::Task<ContainerSealer> ContainerSealer::start(QString passphrase) {
  ContainerSealer sealer;
  const QByteArray salt = backup_crypto::randomBytes(backup_crypto::saltBytes);
  auto awaited1 = deriveOffThread(std::move(passphrase), salt);
  sealer._key = co_await std::move(awaited1);
  sealer._header = QByteArrayLiteral(R"({"format":"marlowen-backup","v":2,"kdf":"argon2id","params":{"m":)") +
                   QByteArray::number(backup_crypto::memoryKiB) + QByteArrayLiteral(R"(,"t":)") +
                   QByteArray::number(backup_crypto::passes) + QByteArrayLiteral(R"(,"p":)") +
                   QByteArray::number(backup_crypto::lanes) + QByteArrayLiteral(R"(},"salt":")") + salt.toBase64() +
                   QByteArrayLiteral(R"(","chunk":)") + QByteArray::number(backup_codec::chunkBytes) + "}";
  sealer._digest = QCryptographicHash::hash(sealer._header, QCryptographicHash::Sha256);
  co_return sealer;
}

QByteArray ContainerSealer::headerBytes() const { return _header + '\n'; }

QCoro::Task<QByteArray> ContainerSealer::sealNext(QByteArray piece, bool last) {
  const QByteArray key = _key;
  const QByteArray data = aad(_digest, _index++, last);
  auto awaited2 = QtConcurrent::run([key, data, piece] {
    const QByteArray sealed = backup_crypto::sealRawAad(key, piece, data);
    QByteArray record(4, Qt::Uninitialized);
    qToBigEndian(quint32(sealed.size()), record.data());
    record.append(sealed);
    return record;
  });
  co_return co_await std::move(awaited2);
}

SealingBackupSink::SealingBackupSink(ContainerSealer sealer, BackupBytesWrite write, BackupIsCancelled isCancelled,
                                     BackupBytesProgress onProgress)
    : _sealer(std::move(sealer)), _write(std::move(write)), _isCancelled(std::move(isCancelled)),
      _onProgress(std::move(onProgress)) {}

QCoro::Task<> SealingBackupSink::sealPiece(QByteArray piece, bool last) {
  if (_isCancelled && _isCancelled()) throw BackupCancelledException();
  if (!_headerWritten) {
    _headerWritten = true;
    auto awaited3 = _write(_sealer.headerBytes());
    co_await std::move(awaited3);
  }
  const qsizetype length = piece.size();
  auto awaited4 = _sealer.sealNext(std::move(piece), last);
  QByteArray record = co_await std::move(awaited4);
  auto awaited5 = _write(std::move(record));
  co_await std::move(awaited5);
  _sealed += length;
  if (_onProgress) _onProgress(_sealed);
}

QCoro::Task<> SealingBackupSink::flush() {
  // A full piece is sealed only once a byte follows it: until then it may be the last.
  while (_pending.size() > backup_codec::chunkBytes) {
    QByteArray piece = _pending.left(backup_codec::chunkBytes);
    _pending.remove(0, backup_codec::chunkBytes);
    auto awaited6 = sealPiece(std::move(piece), false);
    co_await std::move(awaited6);
  }
}

QCoro::Task<> SealingBackupSink::finish() {
  co_await flush();
  QByteArray last = std::move(_pending);
  _pending = QByteArray();
  auto awaited7 = sealPiece(std::move(last), true);
  co_await std::move(awaited7);
}

QCoro::Task<> BackupCodec::sealChunks(BackupIsCancelled isCancelled, BackupBytesSource nextPlain,
                                      BackupBytesProgress onProgress, QString passphrase, BackupBytesWrite write) {
  auto awaited8 = ContainerSealer::start(std::move(passphrase));
  ContainerSealer sealer = co_await std::move(awaited8);
  auto awaited9 = write(sealer.headerBytes());
  co_await std::move(awaited9);
  QByteArray current = (co_await nextPlain()).value_or(QByteArray());
  qint64 total = 0;
  while (!(isCancelled && isCancelled())) {
    std::optional<QByteArray> next = co_await nextPlain();
    const bool last = !next;
    const qsizetype length = current.size();
    auto sealing = sealer.sealNext(std::move(current), last);
    QByteArray record = co_await std::move(sealing);
    auto awaited10 = write(std::move(record));
    co_await std::move(awaited10);
    total += length;
    if (onProgress) onProgress(total);
    co_await backupYield();
    if (last) co_return;
    current = std::move(*next);
  }
  throw BackupCancelledException();
}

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
  int64_t version = 1;
  if (auto v = header.find("v"); v != header.end()) {
    if (!v->is_number()) throw BackupFormatError("header: \"v\" is geen getal");
    version = v->is_number_float() ? int64_t(v->get<double>()) : v->get<int64_t>();
  }
  auto saltText = header.find("salt");
  if (saltText == header.end() || !saltText->is_string()) throw BackupFormatError("header: \"salt\" ontbreekt");
  const auto salt = QByteArray::fromBase64Encoding(QByteArray::fromStdString(saltText->get<std::string>()),
                                                   QByteArray::AbortOnBase64DecodingErrors);
  if (!salt) throw BackupFormatError("header: \"salt\" is geen Base64");
  auto awaited11 = deriveOffThread(std::move(passphrase), *salt);
  const QByteArray key = co_await std::move(awaited11);

  if (version <= 1) {
    auto awaited12 = reader.readAllRemaining(maxSingleBlobBytes);
    const QByteArray blob = co_await std::move(awaited12);
    auto awaited13 = QtConcurrent::run([key, blob] { return backup_crypto::openRawAad(key, blob, QByteArray()); });
    std::optional<QByteArray> plain =
        co_await std::move(awaited13);
    if (!plain) throw WrongPassphraseException();
    const qint64 length = plain->size();
    auto awaited14 = write(std::move(*plain));
    co_await std::move(awaited14);
    if (onProgress) onProgress(length);
    co_return;
  }

  const QByteArray digest = QCryptographicHash::hash(headerLine, QCryptographicHash::Sha256);
  qint64 total = 0;
  for (quint32 index = 0;; ++index) {
    if (isCancelled && isCancelled()) throw BackupCancelledException();
    auto awaited15 = reader.readExact(4);
    const QByteArray lengthBytes = co_await std::move(awaited15);
    const quint32 length = qFromBigEndian<quint32>(lengthBytes.constData());
    // A length the writer never makes is damage, found before anything is allocated for it.
    if (length < quint32(backup_crypto::blobOverhead) || length > quint32(maxRecordBytes))
      throw BackupFormatError("back-up beschadigd");
    auto awaited16 = reader.readExact(qsizetype(length));
    const QByteArray sealed = co_await std::move(awaited16);
    const bool last = !(co_await reader.hasMore());
    const QByteArray data = aad(digest, index, last);
    auto awaited17 = QtConcurrent::run([key, sealed, data] { return backup_crypto::openRawAad(key, sealed, data); });
    std::optional<QByteArray> plain =
        co_await std::move(awaited17);
    if (!plain) {
      if (index == 0) throw WrongPassphraseException();
      throw BackupFormatError("back-up beschadigd of onvolledig");
    }
    total += plain->size();
    auto awaited18 = write(std::move(*plain));
    co_await std::move(awaited18);
    if (onProgress) onProgress(total);
    co_await backupYield();
    if (last) co_return;
  }
}

QCoro::Task<> BackupByteReader::fill(qsizetype count) {
  while (_buffered < count && !_ended) {
    std::optional<QByteArray> piece = co_await _source();
    if (!piece) {
      _ended = true;
      break;
    }
    if (piece->isEmpty()) continue;
    _buffered += piece->size();
    _pieces.append(std::move(*piece));
  }
}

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
    auto awaited19 = fill(1);
    co_await std::move(awaited19);
    if (_buffered == 0) throw BackupFormatError("geen header");
    QByteArray &front = _pieces.front();
    const qsizetype feed = front.indexOf('\n');
    const qsizetype part = feed >= 0 ? feed : front.size();
    if (line.size() + part > backup_codec::maxHeaderBytes) throw BackupFormatError("geen header");
    if (feed >= 0) {
      line.append(take(feed));
      take(1);
      co_return line;
    }
    line.append(take(front.size()));
  }
}

QCoro::Task<QByteArray> BackupByteReader::readExact(qsizetype count) {
  auto awaited20 = fill(count);
  co_await std::move(awaited20);
  if (_buffered < count) throw BackupFormatError("onverwacht einde van back-up");
  co_return take(count);
}

QCoro::Task<bool> BackupByteReader::hasMore() {
  auto awaited21 = fill(1);
  co_await std::move(awaited21);
  co_return _buffered > 0;
}

QCoro::Task<QByteArray> BackupByteReader::readAllRemaining(qsizetype limit) {
  auto awaited22 = fill(limit + 1);
  co_await std::move(awaited22);
  if (_buffered > limit) throw BackupFormatError("back-up beschadigd");
  co_return take(_buffered);
}

namespace EncryptedBackup {

BackupVerifier makeVerifier(const QString &passphrase) {
  const QByteArray salt = backup_crypto::randomBytes(backup_crypto::saltBytes);
  const QByteArray key = backup_crypto::deriveKey(passphrase, salt);
  const QByteArray blob = backup_crypto::sealRawAad(key, QByteArray(verifierText), QByteArray());
  return {QString::fromLatin1(blob.toBase64()), QString::fromLatin1(salt.toBase64())};
}

bool checkVerifier(const QString &passphrase, const QString &salt, const QString &blob) {
  const auto saltBytes = QByteArray::fromBase64Encoding(salt.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto blobBytes = QByteArray::fromBase64Encoding(blob.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!saltBytes || !blobBytes) return false;
  try {
    const QByteArray key = backup_crypto::deriveKey(passphrase, *saltBytes);
    const std::optional<QByteArray> plain = backup_crypto::openRawAad(key, *blobBytes, QByteArray());
    return plain && *plain == QByteArray(verifierText);
  } catch (const std::exception &) {
    return false;
  }
}

}  // namespace EncryptedBackup
