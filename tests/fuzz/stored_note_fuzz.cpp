// libFuzzer target: any bytes, stored as a note's content, are opened as the app opens a note (its
// document and its content map), shown in an editor with the app's blocks (laid out and painted,
// then scrolled to the end), and exported as an HTML page, a Markdown file and a PDF: the app may
// refuse the note, but never crash, overflow, read or write out of bounds, or spend without bound.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/convert/export_service.h"
#include "app/convert/md_note_codec.h"
#include "app/convert/pdf_layout.h"
#include "app/convert/pdf_writer.h"
#include "app/data/local/local_dao.h"
#include "app/page/note_document.h"
#include "engine/core/document/document.h"
#include "tests/app/blocks/app_block_editor.h"
#include "tests/support/await_task.h"

namespace {

// The document the note page shows: read from the stored text, else from the content map.
std::shared_ptr<Document> opened(std::string_view text, const Json &content) {
  if (auto document = documentFromStoredText(text)) return document;
  try {
    return std::make_shared<Document>(
        noteDocument(&content, [](const QString &markdown) -> std::optional<Json> { return MdNoteCodec::decode(markdown); }));
  } catch (const std::exception &) {
    return nullptr;
  }
}

// The editor of the app's blocks at 800 × 600: its first screen, then the end of the note.
void show(const Document &document) {
  AppBlockEditor editor(document.toJson(), QSize(800, 600));
  editor.controller.jumpToBottom();
  editor.frame();
}

void exportAll(const Json &content) {
  ExportService service([](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
  // A failure is shown to the person, as the export command does; running out of memory is a finding.
  const auto refusable = [](const auto &step) {
    try {
      step();
    } catch (const std::bad_alloc &) {
      throw;
    } catch (const std::exception &) {
    }
  };
  refusable([&] { (void)await(service.toHtml(content, QStringLiteral("Note"))); });
  refusable([&] { (void)await(service.toMarkdown(content)); });
  refusable([&] {
    const auto document = content.find("document");
    const PdfDocumentLayout pages =
        layoutNotePdf(document != content.end() ? *document : Json::object(), QStringLiteral("Note"), PdfExportStyle());
    (void)writePdf(pages);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz_stored_note";
  static char *argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  Json content;
  try {
    content = LocalDao::contentFromStoredText(text);
  } catch (const Json::exception &) {
    // Refused as the app refuses it: not JSON, or nested beyond the reader's bound.
    return 0;
  }
  if (const std::shared_ptr<Document> document = opened(text, content)) show(*document);
  exportAll(content);
  return 0;
}
