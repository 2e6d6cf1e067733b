/*
 * Reads values from block JSON whose shape is not guaranteed, builds attachment nodes and settles
 * the direction of a block's text. `blockData` is the way in for readers: it gives a map even for
 * a malformed block, so they can search it without checking first. Numbers and MIME types are
 * looked up with a defined answer for unknown input, either none or a general type.
 */
#include "app/convert/block_shapes.h"

#include <cmath>

#include "engine/editor/block_component/base_component/block_component_mixins.h"
#include "engine/infra/json_number.h"

// The result refers into `block`, which therefore has to outlive it, or to one shared empty map
// that lives as long as the program.
const Json &blockData(const Json &block) {
  static const Json empty = Json::object();
  if (!block.is_object()) return empty;
  auto data = block.find("data");
  // A "data" that is present but no map ends the search; "attributes" is not tried in its place.
  if (data != block.end()) return data->is_object() ? *data : empty;
  auto attributes = block.find("attributes");
  return attributes != block.end() && attributes->is_object() ? *attributes : empty;
}

// Looks in the same places as `blockData`, but answers null where that gives the shared empty map,
// since a write to that map would show up for every other block without data.
Json *mutableBlockData(Json &block) {
  if (!block.is_object()) return nullptr;
  auto data = block.find("data");
  if (data != block.end()) return data->is_object() ? &*data : nullptr;
  auto attributes = block.find("attributes");
  return attributes != block.end() && attributes->is_object() ? &*attributes : nullptr;
}

std::optional<int64_t> wholeNumberOf(const Json &value) {
  // Infinite and not-a-number reals have no whole part, so they are turned away before the
  // conversion.
  if (value.is_number_float() && !std::isfinite(value.get<double>())) return std::nullopt;
  return jsonWholeNumber(value);
}

// An absent key and a value that is no number both give none, which lets callers choose their own
// default with `value_or`.
std::optional<int64_t> wholeNumberAt(const Json &map, const char *key) {
  if (!map.is_object()) return std::nullopt;
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return wholeNumberOf(*it);
}

QString attachmentMimeForName(const QString &fileName) {
  static const std::pair<const char *, const char *> table[] = {
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"heic", "image/heic"},
      {"txt", "text/plain"},
      {"md", "text/markdown"},
      {"csv", "text/csv"},
      {"rtf", "application/rtf"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"zip", "application/zip"},
      {"rar", "application/vnd.rar"},
      {"7z", "application/x-7z-compressed"},
      {"mp4", "video/mp4"},
      {"mov", "video/quicktime"},
      {"webm", "video/webm"},
      {"avi", "video/x-msvideo"},
      {"mkv", "video/x-matroska"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"m4a", "audio/mp4"},
      {"ogg", "audio/ogg"},
      {"flac", "audio/flac"},
      {"json", "application/json"},
      {"xml", "application/xml"},
  };
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // A dot at the very end leaves no extension, while one at the start counts: ".pdf" is a PDF.
  // Only the last part is looked up, so "a.tar.GZ" is searched as "gz" and, not being in the
  // table, gets the general type.
  if (dot >= 0 && dot < fileName.size() - 1) {
    const QString extension = fileName.mid(dot + 1).toLower();
    for (const auto &[ext, mime] : table)
      if (extension == QLatin1String(ext)) return QLatin1String(mime);
  }
  return QStringLiteral("application/octet-stream");
}

NodePtr attachmentNode(const QString &fileName, const QString &mime, int64_t sizeBytes, const QString &storagePath,
                       const std::optional<QString> &hash, const std::optional<double> &width) {
  Json data = Json::object();
  data["storage_path"] = toStd(storagePath);
  data["mime"] = toStd(mime);
  data["file_name"] = toStd(fileName);
  data["size_bytes"] = sizeBytes;
  if (hash) data["hash"] = toStd(*hash);
  // The bound of 9e15 lies just under 2^53, up to which a double holds every whole number exactly,
  // so the cast loses nothing. 320.0 is stored as 320, while 320.5 stays a real.
  if (width) {
    // A whole width stays an integer in the stored note.
    if (std::isfinite(*width) && *width == std::floor(*width) && std::fabs(*width) < 9e15) data["width"] = int64_t(*width);
    else data["width"] = *width;
  }
  return Node::create(QStringLiteral("attachment"), std::move(data));
}

Qt::LayoutDirection blockTextDirection(const QString &directionValue, const QString &text) {
  // A recognised mark wins over the text, even when the text's letters run the other way.
  if (const std::optional<Qt::LayoutDirection> marked = toTextDirection(directionValue)) return *marked;
  return determineTextDirection(text).value_or(Qt::LeftToRight);
}

Qt::LayoutDirection blockTextDirection(const Json &block) {
  const Json &data = blockData(block);
  QString text;
  auto delta = data.find("delta");
  // Only string inserts add to the text; other operations are passed over, and a missing delta
  // leaves the text empty for the fallback.
  if (delta != data.end() && delta->is_array())
    for (const Json &op : *delta)
      if (op.is_object())
        if (auto insert = op.find("insert"); insert != op.end() && insert->is_string())
          text += fromStd(insert->get_ref<const std::string &>());
  return blockTextDirection(jsonString(data, "textDirection"), text);
}
