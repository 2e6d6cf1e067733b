#pragma once
// A file picker that answers with the files a test gives it and records what it was asked for.
#include <deque>
#include <stdexcept>

#include "app/platform/file_picker.h"

class FakeFilePicker final : public FilePicker {
 public:
  // Next answers, in order; none stands for a cancelled picker. An empty queue cancels.
  std::deque<std::optional<QList<PickedFile>>> answers;
  QList<QStringList> asked;
  bool fail = false;

  void willPick(QList<PickedFile> files) { answers.push_back(std::move(files)); }

  QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(QStringList extensions) override {
    asked.append(extensions);
    if (fail) throw std::runtime_error("picker broke");
    if (answers.empty()) co_return std::nullopt;
    std::optional<QList<PickedFile>> next = std::move(answers.front());
    answers.pop_front();
    co_return next;
  }
};
