/*
 * Runs encrypted backups and restores through temporary files in a per-process folder. Writing
 * goes from the service's archive through the sealing sink into an exclusively created file, which
 * is handed off and then removed. Reading streams the picked input through the codec into such a
 * file and opens an archive on it. Both coroutines hold an exception until their files are closed,
 * remove the temporary file, and only then rethrow it. Start-up cleaning relies on the folder
 * names being process ids.
 */
#include "app/backup/backup_pipeline.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "app/backup/backup_archive.h"
#include "app/backup/backup_codec.h"

namespace detail_backup_pipeline {

// One folder per user, so that another user's folder of that name is never ours to use.
QString folderName() { return QStringLiteral("marlowen-backup-") + QString::number(::getuid()); }

[[noreturn]] void fileError(const QString &what, const QString &path) {
  throw std::runtime_error(QString(what + QStringLiteral(": ") + path).toStdString());
}

// A new file that nobody else made first, readable by the user only.
void openExclusive(QFile &file, const QString &path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fileError(QStringLiteral("Kan het bestand niet maken"), path);
  // On success the QFile owns the descriptor and closes it; on failure it is still ours, so it is
  // closed by hand.
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    fileError(QStringLiteral("Kan het bestand niet openen"), path);
  }
}

// Signal 0 only tests whether the process exists, and EPERM means it does but belongs to someone
// else. The range check comes first because zero and negative ids address process groups, and a
// larger number would change when narrowed to pid_t.
bool processRuns(qint64 pid) { return pid > 0 && pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

QString stamped(const QString &dir, const char *prefix) {
  return QDir(dir).filePath(QString::fromLatin1(prefix) +
                            QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + QStringLiteral(".tmp"));
}

}  // namespace detail_backup_pipeline

using namespace detail_backup_pipeline;

namespace backup_pipeline {

QString privateTempDir(const QString &appTemporary) {
  const QString dir = QDir(appTemporary).filePath(folderName());
  const QByteArray native = QFile::encodeName(dir);
  QDir().mkpath(appTemporary);
  // An existing folder is accepted here because the owner, type and mode checks below decide
  // whether it may be used. The check uses lstat, which looks at a link itself instead of its
  // target.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) fileError(QStringLiteral("Kan de map niet maken"), dir);
  struct stat info {};
  // Someone else's folder or a link in its place is not ours to write plain notes into.
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    fileError(QStringLiteral("Geen eigen tijdelijke map"), dir);
  // A folder that already existed may have wider permissions, for example 0755; it is narrowed
  // before anything is written into it.
  if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
    fileError(QStringLiteral("Kan de map niet afschermen"), dir);
  return dir;
}

QString processTempDir(const QString &appTemporary) {
  const QString dir = QDir(privateTempDir(appTemporary)).filePath(QString::number(::getpid()));
  // EEXIST is normal: a second backup or restore in the same process reuses the folder.
  if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST)
    fileError(QStringLiteral("Kan de map niet maken"), dir);
  if (!QFileInfo(dir).isDir() || QFileInfo(dir).isSymLink()) fileError(QStringLiteral("Geen eigen tijdelijke map"), dir);
  return dir;
}

void removeStaleFiles(const QString &appTemporary) {
  const QString dir = QDir(appTemporary).filePath(folderName());
  if (!QFileInfo(dir).isDir() || QFileInfo(dir).isSymLink()) return;
  const QStringList leftovers = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &name : leftovers) QFile::remove(QDir(dir).filePath(name));
  // Another running copy of the app may be writing into its folder right now.
  const QStringList processes = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QString &name : processes) {
    // A name that is not a number, or whose process is gone, falls through to removal. This
    // process's own folder stays, since its id is running.
    bool number = false;
    const qint64 pid = name.toLongLong(&number);
    if (number && processRuns(pid)) continue;
    const QString path = QDir(dir).filePath(name);
    // A link is removed as such; a recursive removal would empty the folder it points to.
    if (QFileInfo(path).isSymLink())
      QFile::remove(path);
    else
      QDir(path).removeRecursively();
  }
}

}  // namespace backup_pipeline

QCoro::Task<BackupCounts> encryptBackup(BackupService &service, EncryptBackupRequest request) {
  const QString dir = backup_pipeline::processTempDir(request.appTemporary);
  // Only the last path component is kept, so a name such as "a/b.bin" becomes "b.bin" and stays
  // inside the process folder.
  const QString target = QDir(dir).filePath(QFileInfo(request.fileName).fileName());
  // A file left by an earlier run under the same name would make the exclusive creation fail.
  QFile::remove(target);
  std::exception_ptr failure;
  BackupCounts counts;
  {
    QFile out;
    try {
      openExclusive(out, target);
      BackupPhaseProgress progress = request.onProgress;
      auto startedSealer = ContainerSealer::start(request.passphrase);
      ContainerSealer sealer = co_await std::move(startedSealer);
      QFile *file = &out;
      SealingBackupSink sink(
          std::move(sealer),
          [file, target](QByteArray bytes) -> QCoro::Task<> {
            // QFile buffers its writes, so the flush makes a full disk show up at this record
            // instead of at close, where it would go unnoticed.
            if (file->write(bytes) != bytes.size() || !file->flush())
              fileError(QStringLiteral("Kan het bestand niet schrijven"), target);
            co_return;
          },
          request.isCancelled,
          [progress](qint64 sealed) {
            if (progress) progress(BackupPhase::encrypting, sealed);
          });
      BackupWriteOptions options;
      options.vaultFiles = std::move(request.vaultFiles);
      options.vaultNotes = std::move(request.vaultNotes);
      options.folderScope = std::move(request.folderScope);
      options.isCancelled = request.isCancelled;
      options.noteScope = std::move(request.noteScope);
      options.onProgress = request.onProgress;
      options.vaultIncluded = request.vaultIncluded;
      auto archiveWritten = service.createBackupTo(sink, std::move(options));
      counts = co_await std::move(archiveWritten);
      out.close();
      // Checked once more after the last byte, so that a cancel during the final records does not
      // still bring up the hand-off.
      if (request.isCancelled && request.isCancelled()) throw BackupCancelledException();
      if (request.onProgress) request.onProgress(BackupPhase::saving, 0);
      if (request.handOff) {
        auto handing = request.handOff(target, QStringLiteral("application/octet-stream"));
        if (!co_await std::move(handing)) throw BackupCancelledException();
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The handed-off copy is the user's; this one was only the way there.
  QFile::remove(target);
  if (failure) std::rethrow_exception(failure);
  co_return counts;
}

QCoro::Task<std::unique_ptr<BackupArchive>> openBackupArchive(OpenBackupRequest request) {
  // A plain backup needs no temporary file: a path is opened in place and bytes are parsed from
  // memory. With neither given, an empty array is parsed.
  if (!request.encrypted) {
    if (request.path) co_return FileBackupArchive::open(*request.path, false);
    co_return parseBackup(request.bytes.value_or(QByteArray()));
  }
  const QString dir = backup_pipeline::processTempDir(request.appTemporary);
  const QString temporary = stamped(dir, "marl_restore_");
  std::exception_ptr failure;
  {
    QFile sink;
    QFile input;
    try {
      openExclusive(sink, temporary);
      BackupBytesSource source;
      if (request.path) {
        input.setFileName(*request.path);
        if (!input.open(QIODevice::ReadOnly)) fileError(QStringLiteral("Kan het bestand niet lezen"), *request.path);
        // The lambdas hold plain pointers to files that live in this coroutine's frame, so the
        // decryption must be awaited before the block ends.
        QFile *in = &input;
        source = [in]() -> QCoro::Task<std::optional<QByteArray>> {
          if (in->atEnd()) co_return std::nullopt;
          // A file of 2.5 MiB arrives as pieces of 1, 1 and 0.5 MiB, followed by none as the end
          // mark.
          const QByteArray piece = in->read(backup_pipeline::inputPieceBytes);
          if (piece.isEmpty()) co_return std::nullopt;
          co_return piece;
        };
      } else {
        auto pending = std::make_shared<std::optional<QByteArray>>(request.bytes.value_or(QByteArray()));
        source = [pending]() -> QCoro::Task<std::optional<QByteArray>> {
          std::optional<QByteArray> piece = std::move(*pending);
          // Moving out of an optional leaves it engaged, so the reset is what makes the second
          // call return none and end the stream.
          pending->reset();
          co_return piece;
        };
      }
      QFile *out = &sink;
      auto decrypted = BackupCodec::openChunks(
          request.isCancelled, std::move(source), request.onProgress, request.passphrase,
          [out, temporary](QByteArray bytes) -> QCoro::Task<> {
            if (out->write(bytes) != bytes.size() || !out->flush())
              fileError(QStringLiteral("Kan het bestand niet schrijven"), temporary);
            co_return;
          });
      co_await std::move(decrypted);
      input.close();
      sink.close();
      // On success the temporary file stays, because the returned archive reads from it; the
      // removal below is reached only after a failure.
      co_return FileBackupArchive::open(temporary, true);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  QFile::remove(temporary);
  std::rethrow_exception(failure);
}
