#pragma once
// The few helpers of the application's own blocks that the converters need: reading block data,
// and the attachment block with its MIME table.
#include <QList>
#include <QString>
#include <Qt>
#include <optional>

#include "engine/core/document/node.h"
#include "app/table/marl_table_model.h"  // column widths and percentages of the spanning table

// A block's data map: "data", or "attributes" (older notes) when there is no "data"; an empty map
// when neither is a map.
const Json &blockData(const Json &block);
// The same map to change in place; none when the block has none.
Json *mutableBlockData(Json &block);
// A stored number as a whole number (a real truncated, saturated at the 64-bit range); none for
// anything else and for an infinite real.
std::optional<int64_t> wholeNumberOf(const Json &value);
// The whole number under `key` of a map, or none.
std::optional<int64_t> wholeNumberAt(const Json &map, const char *key);

// The direction a block's text runs in, as the note editor shows it: its "textDirection" when that
// is "ltr" or "rtl", else the first letter of a right-to-left or left-to-right script (or a digit)
// in its text decides; left-to-right when nothing does.
Qt::LayoutDirection blockTextDirection(const QString &directionValue, const QString &text);
// The same for a block's JSON: its data's "textDirection" and the text of its "delta".
Qt::LayoutDirection blockTextDirection(const Json &block);

// The MIME type of a file name's extension (after the last ".", any letter case);
// "application/octet-stream" when there is none or it is not in the table.
QString attachmentMimeForName(const QString &fileName);

// An "attachment" block: "storage_path", "mime", "file_name", "size_bytes", then "hash" and
// "width" only when given.
NodePtr attachmentNode(const QString &fileName, const QString &mime, int64_t sizeBytes, const QString &storagePath,
                       const std::optional<QString> &hash = std::nullopt,
                       const std::optional<double> &width = std::nullopt);

