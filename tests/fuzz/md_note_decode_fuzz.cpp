// libFuzzer target: any note text must decode, and the document must encode again.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "app/convert/md_note_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  const Json document = MdNoteCodec::decode(text);
  (void)MdNoteCodec::encode(document);
  return 0;
}
