#pragma once
// The platform's file picker as the image popup needs it: one file of the image type. The
// application implements it with its platform file picker; tests use a fake.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class ImageFilePicker {
 public:
  virtual ~ImageFilePicker() = default;
  // The chosen file's path; none (or an empty path) when the user cancelled.
  virtual QCoro::Task<std::optional<QString>> pickImageFile() = 0;
};
