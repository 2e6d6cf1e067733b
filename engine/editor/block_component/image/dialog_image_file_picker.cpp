/*
 * Runs the toolkit's open-file dialog until it closes and gives back the chosen path, or nullopt
 * when it was cancelled.
 */
#include "engine/editor/block_component/image/dialog_image_file_picker.h"

#include <QFileDialog>

QCoro::Task<std::optional<QString>> DialogImageFilePicker::pickImageFile() {
  const QString path = QFileDialog::getOpenFileName(
      nullptr, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
  if (path.isEmpty()) co_return std::nullopt;
  co_return std::optional<QString>(path);
}
