// libFuzzer target: any bytes, read as UTF-8 Markdown, must decode without failing.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "engine/core/document/document.h"
#include "engine/plugins/markdown/document_markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  const Document document = markdownToDocument(text);
  // Writing the result back must not fail either: everything the decoder makes has a writer.
  (void)documentToMarkdown(document);
  return 0;
}
