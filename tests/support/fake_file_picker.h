#pragma once
// A file picker that answers with the files a test put in it (none: cancelled), or fails with the
// given message, and counts how often it was opened.
#include <optional>
#include <stdexcept>

#include "app/platform/file_picker.h"

class FakeFilePicker final : public FilePicker {
 public:
  QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(QWidget *, bool multiple) override {
    ++opened;
    askedMultiple = multiple;
    if (failure) throw std::runtime_error(failure->toStdString());
    co_return answer;
  }
  std::optional<QList<PickedFile>> answer;
  std::optional<QString> failure;
  int opened = 0;
  bool askedMultiple = false;
};
