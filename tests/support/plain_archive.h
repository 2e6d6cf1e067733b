#pragma once
// A plain backup archive holding only the given manifest, written as the app's reader expects it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <zip.h>

namespace plain_archive {

// `manifest` as the archive's "manifest.json" at `path`.
inline void writeArchive(const QString &path, const QByteArray &manifest) {
  int code = 0;
  zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(zip, nullptr);
  zip_source_t *source = zip_source_buffer(zip, manifest.constData(), zip_uint64_t(manifest.size()), 0);
  ASSERT_GE(zip_file_add(zip, "manifest.json", source, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(zip), 0);
}

}  // namespace plain_archive
