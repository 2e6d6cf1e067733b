// libFuzzer target: any bytes, read as UTF-8 HTML, must decode and encode again without failing.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "engine/core/document/document.h"
#include "engine/plugins/html/document_html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  const Document document = htmlToDocument(text);
  (void)documentToHTML(document);
  return 0;
}
