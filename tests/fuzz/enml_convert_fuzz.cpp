// libFuzzer target: any bytes, read as UTF-8 ENML, must convert to note blocks and encode again
// without failing. The context holds one picture and one task group so media and task markup in
// the input reach their conversions.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "app/import/enml_to_nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString body = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  EnmlContext context;
  // MD5 of "a".
  context.resources.insert(QStringLiteral("0cc175b9c0f1b6a831c399e269772661"),
                           EnmlResource{QStringLiteral("image/png"), QStringLiteral("a.png"), "a", 20.0});
  context.tasks.insert(QStringLiteral("ab"), {EnmlTask{QStringLiteral("task"), true, UtcTime{}, true}});
  context.encryptedLabel = [](const std::optional<QString> &hint) -> std::optional<QString> {
    return hint ? std::optional<QString>(*hint) : std::nullopt;
  };
  context.formatDueDate = [](UtcTime due, bool withTime) -> std::optional<QString> {
    return enmlIsoDue(due, withTime);
  };
  const Json nodes = enmlToNodes(body, context);
  (void)jsonText(nodes);
  return 0;
}
