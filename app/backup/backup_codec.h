#pragma once
// The encrypted backup container: a one-line JSON header, then the archive in pieces of 4 MiB,
// each sealed with AES-256-GCM under the key of the backup password and the header's salt, and
// bound to the header's digest, its index and whether it is the last. Both directions stream:
// neither holds more than a piece or two. Key derivation and sealing run on worker threads.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

#include "app/backup/backup_sink.h"
#include "app/vault/vault_crypto.h"

// The password does not open the container.
class WrongPassphraseException : public std::runtime_error {
 public:
  WrongPassphraseException() : std::runtime_error("WrongPassphraseException") {}
};

using BackupIsCancelled = std::function<bool()>;
using BackupBytesProgress = std::function<void(qint64 bytes)>;
using BackupBytesWrite = std::function<QCoro::Task<>(QByteArray bytes)>;
using BackupBytesSource = std::function<QCoro::Task<std::optional<QByteArray>>()>;

namespace backup_codec {
constexpr qsizetype chunkBytes = 4 * 1024 * 1024;
// Longer header lines are not headers: a crafted file must not make the reader buffer it whole.
constexpr qsizetype maxHeaderBytes = 64 * 1024;
}  // namespace backup_codec

// Seals one container record by record; `start` draws the salt and derives the key.
class ContainerSealer {
 public:
  static QCoro::Task<ContainerSealer> start(QString passphrase);
  // The header line and its line feed.
  QByteArray headerBytes() const;
  // The record of the next piece: its length as 4 big-endian bytes, then the sealed piece.
  QCoro::Task<QByteArray> sealNext(QByteArray piece, bool last);

 private:
  VaultKeyPtr _key;
  QByteArray _header;
  QByteArray _digest;
  quint32 _index = 0;
};

// A sink that seals what is written into records and hands them to `write`; a piece is sealed as
// soon as more bytes follow it, the last one at `finish`. Asks `isCancelled` before each record.
class SealingBackupSink final : public BackupSink {
 public:
  SealingBackupSink(ContainerSealer sealer, BackupBytesWrite write, BackupIsCancelled isCancelled,
                    BackupBytesProgress onProgress);
  void write(QByteArrayView bytes) override;
  QCoro::Task<> flush() override;
  QCoro::Task<> finish() override;

 private:
  QCoro::Task<> sealPiece(QByteArray piece, bool last);
  ContainerSealer _sealer;
  BackupBytesWrite _write;
  BackupIsCancelled _isCancelled;
  BackupBytesProgress _onProgress;
  // Whole pieces waiting for `flush`, each followed by at least one byte; then the piece being filled.
  QList<QByteArray> _full;
  QByteArray _pending;
  qint64 _sealed = 0;
  bool _headerWritten = false;
};

class BackupCodec {
 public:
  // Writes a version 2 container of the pieces `nextPlain` gives (none: the end).
  static QCoro::Task<> sealChunks(BackupIsCancelled isCancelled, BackupBytesSource nextPlain,
                                  BackupBytesProgress onProgress, QString passphrase, BackupBytesWrite write);
  // Reads a version 1 or 2 container from the pieces `readNext` gives and hands the plain text on.
  static QCoro::Task<> openChunks(BackupIsCancelled isCancelled, BackupBytesSource readNext,
                                  BackupBytesProgress onProgress, QString passphrase, BackupBytesWrite write);
};

// The buffered reader of a container's bytes over a source of pieces.
class BackupByteReader {
 public:
  explicit BackupByteReader(BackupBytesSource source) : _source(std::move(source)) {}
  // The bytes before the first line feed (consumed with it); "geen header" at the end or past
  // the header cap.
  QCoro::Task<QByteArray> readLine();
  // Exactly `count` bytes; "onverwacht einde van back-up" when the input ends first.
  QCoro::Task<QByteArray> readExact(qsizetype count);
  QCoro::Task<bool> hasMore();
  QCoro::Task<QByteArray> readAllRemaining(qsizetype limit);

 private:
  QCoro::Task<> fill(qsizetype count);
  QByteArray take(qsizetype count);

  BackupBytesSource _source;
  QList<QByteArray> _pieces;
  qsizetype _buffered = 0;
  bool _ended = false;
};

// The backup-password verifier kept in the settings: a known text sealed under the password's key.
struct BackupVerifier {
  QString blob;
  QString salt;
};
namespace EncryptedBackup {
BackupVerifier makeVerifier(const QString &passphrase);
bool checkVerifier(const QString &passphrase, const QString &salt, const QString &blob);
}  // namespace EncryptedBackup
