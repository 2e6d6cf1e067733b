/*
 * Reads backup ZIPs through libzip, either all at once from memory (parseBackup) or one entry at a
 * time from an open file (FileBackupArchive). Both index the archive with fileEntries(), which
 * leaves out unwanted names and links, and inflate with readEntry(), which enforces a byte limit.
 * Both fail with BackupFormatError when the ZIP does not open or has no manifest.json. The
 * file-backed archive holds its ZIP handle until dispose() or destruction, and only dispose() can
 * remove the file.
 */
#include "app/backup/backup_archive.h"

#include <QFile>
#include <sys/stat.h>
#include <zip.h>

namespace detail_backup_archive {

// Closes the archive on every way out, exceptions included. zip_discard writes nothing back.
struct ZipHandle {
  zip_t *zip = nullptr;
  ~ZipHandle() {
    if (zip) zip_discard(zip);
  }
};

// Names that stay inside a folder they would be unpacked to: relative, no "..", no backslash.
bool safeEntryName(const QString &name) {
  // A colon is refused because Windows reads "C:x" as a path on a drive.
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QLatin1Char(':')))
    return false;
  // Whole parts are compared: "a/../b" is refused, "a..b" is not.
  for (const QStringView part : QStringView(name).split(QLatin1Char('/')))
    if (part == QLatin1String("..")) return false;
  return true;
}

bool isLink(zip_t *zip, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) return false;
  // For an entry made on Unix the upper 16 bits hold the file mode. Attributes 0xA1FF0000 shift
  // down to 0xA1FF, whose type bits 0xA000 mean a symbolic link.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The file entries worth offering, by name; a later entry of a name replaces an earlier one.
QHash<QString, qint64> fileEntries(zip_t *zip) {
  QHash<QString, qint64> entries;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char *raw = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!raw) continue;
    const QString name = QString::fromUtf8(raw);
    if (name.endsWith(QLatin1Char('/')) || !safeEntryName(name) || isLink(zip, zip_uint64_t(i))) continue;
    entries.insert(name, i);
  }
  return entries;
}

// Reads one entry, refusing to inflate beyond `limit` whatever its directory claims.
QByteArray readEntry(zip_t *zip, qint64 index, qint64 limit) {
  zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(index), 0);
  if (!file) throw BackupFormatError(std::string("ongeldige ZIP: ") + zip_strerror(zip));
  QByteArray out;
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t read = zip_fread(file, buffer, sizeof buffer);
    if (read < 0) {
      zip_fclose(file);
      throw BackupFormatError("ongeldige ZIP: een bestand kan niet gelezen worden");
    }
    if (read == 0) break;
    // Tested before the append, so the result never grows past the limit; an entry of exactly
    // `limit` bytes still passes.
    if (out.size() + read > limit) {
      zip_fclose(file);
      throw BackupFormatError("back-up te groot");
    }
    out.append(buffer, qsizetype(read));
  }
  zip_fclose(file);
  return out;
}

[[noreturn]] void zipError(zip_error_t &error) {
  // The text belongs to the error object, so it is copied before zip_error_fini releases it.
  const std::string message = std::string("ongeldige ZIP: ") + zip_error_strerror(&error);
  zip_error_fini(&error);
  throw BackupFormatError(message);
}

}  // namespace detail_backup_archive

using namespace detail_backup_archive;

QCoro::Task<std::optional<QByteArray>> BackupBundle::readFile(QString name) {
  auto it = _files.constFind(name);
  if (it == _files.constEnd()) co_return std::nullopt;
  co_return *it;
}

std::unique_ptr<BackupBundle> parseBackup(const QByteArray &zipBytes, qint64 maxInflated) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It reads straight from `zipBytes`, which must
  // therefore outlive the handle.
  zip_source_t *source = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
  if (!source) zipError(error);
  ZipHandle handle;
  handle.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!handle.zip) {
    // A failed open leaves the source with the caller. After a successful one the archive owns it
    // and zip_discard frees it.
    zip_source_free(source);
    zipError(error);
  }
  zip_error_fini(&error);
  const QHash<QString, qint64> entries = fileEntries(handle.zip);
  QHash<QString, QByteArray> files;
  std::optional<QByteArray> manifest;
  qint64 total = 0;
  for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
    // Every entry draws on one budget, the manifest too: with a limit of 100 and a first entry of
    // 60 bytes, the next may inflate to 40.
    QByteArray bytes = readEntry(handle.zip, it.value(), maxInflated - total);
    total += bytes.size();
    if (it.key() == QLatin1String("manifest.json"))
      manifest = std::move(bytes);
    else
      files.insert(it.key(), std::move(bytes));
  }
  if (!manifest) throw BackupFormatError("manifest.json ontbreekt");
  return std::make_unique<BackupBundle>(manifestFromBytes(*manifest), std::move(files));
}

// Declared only by name in the header, which thus does not need zip.h.
struct FileBackupArchive::Zip : ZipHandle {};

std::unique_ptr<FileBackupArchive> FileBackupArchive::open(const QString &path, bool deleteOnDispose) {
  // If a later step throws, the handle is closed with this object and the file stays, whatever
  // `deleteOnDispose` says.
  std::unique_ptr<FileBackupArchive> archive(new FileBackupArchive());
  archive->_zip = std::make_unique<Zip>();
  int code = 0;
  archive->_zip->zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!archive->_zip->zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    zipError(error);
  }
  archive->_path = path;
  archive->_deleteOnDispose = deleteOnDispose;
  archive->_entries = fileEntries(archive->_zip->zip);
  auto manifest = archive->_entries.constFind(QStringLiteral("manifest.json"));
  if (manifest == archive->_entries.constEnd()) throw BackupFormatError("manifest.json ontbreekt");
  archive->_manifest =
      manifestFromBytes(readEntry(archive->_zip->zip, manifest.value(), backup_archive::maxInflatedBytes));
  return archive;
}

// Defined here because destroying the unique_ptr needs the complete Zip type.
FileBackupArchive::~FileBackupArchive() = default;

QCoro::Task<std::optional<QByteArray>> FileBackupArchive::readFile(QString name) {
  auto it = _entries.constFind(name);
  // After dispose() the index is still filled but the handle is gone, so each name answers none.
  if (it == _entries.constEnd() || !_zip || !_zip->zip) co_return std::nullopt;
  co_return readEntry(_zip->zip, it.value(), backup_archive::maxInflatedBytes);
}

QCoro::Task<> FileBackupArchive::dispose() {
  // The handle is closed first, as Windows does not remove a file that is still open.
  _zip.reset();
  if (_deleteOnDispose) QFile::remove(_path);
  co_return;
}
