#pragma once
// A file picker that answers with the files a test put in it (none: cancelled), or fails with the
// given message, and counts how often it was opened.
#include <optional>
#include <stdexcept>

#include "app/platform/file_picker.h"

class FakeFilePicker final : public FilePicker {
 public:
  QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(QWidget *, bool multiple, QStringList extensions) override {
    ++opened;
    askedMultiple = multiple;
    askedExtensions = extensions;
    if (failure) throw std::runtime_error(failure->toStdString());
    co_return answer;
  }
  // Answers the same files, as they were put in: a test that gives only paths has them read from
  // the disk by the caller.
  QCoro::Task<std::optional<QList<PickedFile>>> pickFilesUnread(QWidget *parent, bool multiple,
                                                                QStringList extensions) override {
    askedUnread = true;
    auto picking = pickFiles(parent, multiple, std::move(extensions));
    co_return co_await std::move(picking);
  }
  std::optional<QList<PickedFile>> answer;
  bool askedUnread = false;
  std::optional<QString> failure;
  int opened = 0;
  bool askedMultiple = false;
  QStringList askedExtensions;  // the types the last pick offered
};
