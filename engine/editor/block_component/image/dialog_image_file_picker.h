#pragma once
// The file picker of the image popup when the application gives none: the toolkit's open-file
// dialog, limited to picture files.
#include "engine/editor/block_component/image/image_file_picker.h"

class DialogImageFilePicker final : public ImageFilePicker {
 public:
  QCoro::Task<std::optional<QString>> pickImageFile() override;
};
