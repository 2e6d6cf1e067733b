/*
 * Resolves paths against two folders fixed at compile time and supplies small test values: file
 * contents, fresh ids and PNG bytes.
 */
#include "tests/support/fixtures.h"

#include <QUuid>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <stdexcept>

QString fixturePath(const QString &relative) {
  return QDir(QStringLiteral(MARLOWEN_FIXTURES_DIR)).filePath(relative);
}

QByteArray readFixture(const QString &relative) {
  QFile f(fixturePath(relative));
  // Throws instead of returning empty bytes, so a missing file cannot pass for an empty one.
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture " + relative.toStdString());
  return f.readAll();
}

QString testOutputPath(const QString &fileName) {
  // Creates missing parent folders too, and succeeds when the folder is already there.
  QDir().mkpath(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR));
  return QDir(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR)).filePath(fileName);
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray pngBytes(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}
