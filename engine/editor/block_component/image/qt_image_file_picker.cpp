/*
 * Shows the toolkit's open-file dialog with a filter built from the decoders' formats, such as
 * "Images (*.png *.jpg)"; the dialog blocks until it closes, and cancelling gives none.
 */
#include "engine/editor/block_component/image/qt_image_file_picker.h"

#include <QFileDialog>
#include <QImageReader>

QCoro::Task<std::optional<QString>> QtImageFilePicker::pickImageFile() {
  QStringList patterns;
  for (const QByteArray &format : QImageReader::supportedImageFormats())
    patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
  const QString filter = QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
  const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(), filter);
  if (path.isEmpty()) co_return std::nullopt;
  co_return std::optional<QString>(path);
}
