// libFuzzer target: any bytes, read as an ENEX export, must be read note by note without failing
// other than by ImportFormatError; every note and dropped note is taken, and one note is looked up
// by its place as the picker does.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "app/import/enex_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  EnexReadOptions options;
  options.encryptedLabel = [](const std::optional<QString> &hint) -> std::optional<QString> {
    return hint ? std::optional<QString>(*hint) : std::nullopt;
  };
  options.formatDueDate = [](UtcTime due, bool withTime) -> std::optional<QString> {
    return enmlIsoDue(due, withTime);
  };
  qsizetype taken = 0;
  try {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readEnex(
        buffer, options, [&](ImportedNote note) { taken += note.title.size() + qsizetype(jsonText(note.content).size()) + note.attachments.size(); },
        [&](EnexDroppedNote dropped) { taken += enexDroppedSubject(dropped).size(); });
  } catch (const ImportFormatError &) {
  }
  EnexFileSource source;
  source.options = options;
  source.open = [&bytes]() -> std::unique_ptr<QIODevice> {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  };
  try {
    if (const auto note = readEnexNoteAt(source, int(size % 3))) taken += note->title.size();
  } catch (const ImportFormatError &) {
  }
  (void)taken;
  return 0;
}
