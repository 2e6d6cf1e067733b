#pragma once
// The image file picker of a desktop without a platform layer of its own: the toolkit's open-file
// dialog, filtered to the picture formats the decoders read.
#include "engine/editor/block_component/image/image_file_picker.h"

class QtImageFilePicker : public ImageFilePicker {
 public:
  QCoro::Task<std::optional<QString>> pickImageFile() override;
};
