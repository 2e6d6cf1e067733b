/*
 * Converts the manifest records to and from JSON and writes the manifest as indented text. Reading
 * starts with checks on the raw bytes, then parses and builds folders, notes and attachments
 * through small member helpers; absent or null optional members take defaults, and wrong types
 * throw BackupFormatError. Writing is split into a head, one text per note and a tail, which form
 * valid JSON only when joined in that order, so notes can be written one at a time. No state is
 * kept between calls, so the caller tracks which note is first.
 */
#include "app/backup/backup_records.h"

#include "engine/infra/json_nesting.h"

#include <QStringDecoder>
#include <cmath>

namespace detail_backup_records {

[[noreturn]] void wrongType(const char *member) {
  throw BackupFormatError(std::string("manifest: \"") + member + "\" heeft een verkeerd type");
}

// A member that is absent or null reads as none; any other type than the expected one fails.
const Json *member(const Json &object, const char *key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

QString text(const Json &object, const char *key, const QString &fallback = {}) {
  const Json *value = member(object, key);
  if (!value) return fallback;
  if (!value->is_string()) wrongType(key);
  return fromStd(value->get_ref<const std::string &>());
}

// Keeps absent and empty apart: a missing or null member gives none, while "" gives an empty
// string.
std::optional<QString> optionalText(const Json &object, const char *key) {
  if (!member(object, key)) return std::nullopt;
  return text(object, key);
}

// Null counts as missing and throws, but an empty string passes.
QString requiredText(const Json &object, const char *key) {
  if (!member(object, key)) throw BackupFormatError(std::string("manifest: \"") + key + "\" ontbreekt");
  return text(object, key);
}

bool flag(const Json &object, const char *key) {
  const Json *value = member(object, key);
  if (!value) return false;
  if (!value->is_boolean()) wrongType(key);
  return value->get<bool>();
}

int64_t integer(const Json &object, const char *key, int64_t fallback) {
  const Json *value = member(object, key);
  if (!value) return fallback;
  if (!value->is_number()) wrongType(key);
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // The bound lies just under the largest int64, about 9.22e18, so the cast below is always
    // defined. Fractions are cut toward zero: 3.9 becomes 3 and -3.9 becomes -3.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18) wrongType(key);
    return int64_t(std::trunc(d));
  }
  return value->is_number_unsigned() ? int64_t(value->get<uint64_t>()) : value->get<int64_t>();
}

UtcTime time(const Json &object, const char *key) {
  const std::optional<UtcTime> parsed = UtcTime::parseIso(requiredText(object, key));
  if (!parsed) throw BackupFormatError(std::string("manifest: \"") + key + "\" is geen tijd");
  return *parsed;
}

template <typename Record>
QList<Record> objects(const Json &object, const char *key) {
  QList<Record> records;
  const Json *value = member(object, key);
  if (!value) return records;
  if (!value->is_array()) wrongType(key);
  for (const Json &item : *value) {
    // One item that is not an object, null included, fails the whole list instead of being
    // skipped.
    if (!item.is_object()) wrongType(key);
    records.append(Record::fromJson(item));
  }
  return records;
}

// The key is written even without a value; the null reads back as none, so the round trip keeps
// the difference from an empty text.
Json textOrNull(const std::optional<QString> &value) { return value ? Json(toStd(*value)) : Json(nullptr); }

// Writes the value at the current position; the caller has already indented that line. Depth is
// the level of the value itself, at two spaces a level: an object at depth 1 puts its members
// behind four spaces and its closing brace behind two. Empty containers stay on one line.
void appendPretty(std::string &out, const Json &value, int depth) {
  const std::string indent(size_t(depth + 1) * 2, ' ');
  const std::string closing(size_t(depth) * 2, ' ');
  if (value.is_object()) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ",\n";
      first = false;
      out += indent;
      appendJsonString(out, it.key());
      out += ": ";
      appendPretty(out, it.value(), depth + 1);
    }
    out += "\n" + closing + "}";
  } else if (value.is_array()) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    bool first = true;
    for (const Json &item : value) {
      if (!first) out += ",\n";
      first = false;
      out += indent;
      appendPretty(out, item, depth + 1);
    }
    out += "\n" + closing + "]";
  } else {
    appendJsonText(out, value);
  }
}

}  // namespace detail_backup_records

using namespace detail_backup_records;

Json BackupAttachmentRef::toJson() const {
  Json json = Json::object();
  json["hash"] = toStd(hash);
  json["mime"] = toStd(mime);
  json["fileName"] = toStd(fileName);
  json["sizeBytes"] = sizeBytes;
  json["file"] = toStd(file);
  return json;
}

BackupAttachmentRef BackupAttachmentRef::fromJson(const Json &json) {
  BackupAttachmentRef ref;
  ref.hash = text(json, "hash");
  ref.mime = text(json, "mime");
  ref.fileName = text(json, "fileName");
  ref.sizeBytes = integer(json, "sizeBytes", 0);
  ref.file = text(json, "file");
  return ref;
}

Json BackupNote::toJson() const {
  Json json = Json::object();
  json["id"] = toStd(id);
  json["folderId"] = textOrNull(folderId);
  json["title"] = toStd(title);
  json["createdAt"] = toStd(createdAt.toIso());
  json["updatedAt"] = toStd(updatedAt.toIso());
  // Whole numbers held as doubles are written as integers, so 3.0 in a note's content comes out as
  // 3.
  json["content"] = canonicalJsonNumbers(content);
  Json refs = Json::array();
  for (const BackupAttachmentRef &ref : attachments) refs.push_back(ref.toJson());
  json["attachments"] = std::move(refs);
  // Tags and the two flags are written only when set; the reader takes their absence as an empty
  // list and false, so both sides must keep the same defaults.
  if (!tags.isEmpty()) {
    Json list = Json::array();
    for (const QString &tag : tags) list.push_back(toStd(tag));
    json["tags"] = std::move(list);
  }
  if (isVault) json["isVault"] = true;
  if (isTemplate) json["isTemplate"] = true;
  return json;
}

// Only the id and the two times are required. A missing title becomes empty and missing content
// keeps the record's default, but a member of the wrong type fails the note, and with it the whole
// manifest.
BackupNote BackupNote::fromJson(const Json &json) {
  BackupNote note;
  note.id = requiredText(json, "id");
  note.folderId = optionalText(json, "folderId");
  note.title = text(json, "title");
  note.createdAt = time(json, "createdAt");
  note.updatedAt = time(json, "updatedAt");
  if (const Json *content = member(json, "content")) {
    if (!content->is_object()) wrongType("content");
    note.content = *content;
  }
  note.attachments = objects<BackupAttachmentRef>(json, "attachments");
  if (const Json *tags = member(json, "tags")) {
    if (!tags->is_array()) wrongType("tags");
    for (const Json &tag : *tags) {
      if (!tag.is_string()) wrongType("tags");
      note.tags.append(fromStd(tag.get_ref<const std::string &>()));
    }
  }
  note.isVault = flag(json, "isVault");
  note.isTemplate = flag(json, "isTemplate");
  return note;
}

Json BackupFolder::toJson() const {
  Json json = Json::object();
  json["id"] = toStd(id);
  json["parentId"] = textOrNull(parentId);
  json["name"] = toStd(name);
  if (agentWorkspace) json["agentWorkspace"] = true;
  return json;
}

BackupFolder BackupFolder::fromJson(const Json &json) {
  BackupFolder folder;
  folder.id = requiredText(json, "id");
  folder.parentId = optionalText(json, "parentId");
  folder.name = text(json, "name");
  folder.agentWorkspace = flag(json, "agentWorkspace");
  return folder;
}

Json BackupManifest::toJson() const {
  Json json = Json::object();
  json["version"] = version;
  json["exportedAt"] = textOrNull(exportedAt);
  json["vaultIncluded"] = vaultIncluded;
  Json folderList = Json::array();
  for (const BackupFolder &folder : folders) folderList.push_back(folder.toJson());
  json["folders"] = std::move(folderList);
  Json noteList = Json::array();
  for (const BackupNote &note : notes) noteList.push_back(note.toJson());
  json["notes"] = std::move(noteList);
  return json;
}

BackupManifest BackupManifest::fromJson(const Json &json) {
  if (!json.is_object()) throw BackupFormatError("manifest is geen object");
  BackupManifest manifest;
  // A manifest without a version counts as version 1. The number is only read here, not compared
  // with a supported range.
  manifest.version = integer(json, "version", 1);
  manifest.exportedAt = optionalText(json, "exportedAt");
  manifest.vaultIncluded = flag(json, "vaultIncluded");
  manifest.folders = objects<BackupFolder>(json, "folders");
  manifest.notes = objects<BackupNote>(json, "notes");
  return manifest;
}

// Rebuilds the value recursively and turns whole doubles into integers; integers, texts and other
// plain values come back unchanged.
Json canonicalJsonNumbers(const Json &value) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The limit is 2^53, up to which a double holds every whole number exactly. So -4.0 becomes
    // -4, while 2.5 and 1e300 stay doubles.
    if (std::isfinite(d) && d == std::round(d) && std::fabs(d) <= 9007199254740992.0) return Json(int64_t(d));
    return value;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = canonicalJsonNumbers(it.value());
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json &item : value) out.push_back(canonicalJsonNumbers(item));
    return out;
  }
  return value;
}

std::string manifestHead(const BackupManifest &manifest) {
  BackupManifest head = manifest;
  // Clearing the copy leaves the caller's notes alone and avoids converting them all to JSON just
  // to drop them.
  head.notes.clear();
  Json members = head.toJson();
  // The notes key is taken out and added by hand at the end, so that it comes last whatever order
  // the JSON object keeps its keys in.
  members.erase("notes");
  std::string out = "{\n";
  for (auto it = members.begin(); it != members.end(); ++it) {
    out += "  ";
    appendJsonString(out, it.key());
    out += ": ";
    appendPretty(out, it.value(), 1);
    // The comma after each member is valid because the notes key always follows.
    out += ",\n";
  }
  out += "  \"notes\": ";
  return out;
}

// The first note also opens the array, and later ones start with the separating comma, so passing
// the wrong flag breaks the JSON. Depth 2 matches the four spaces written here: the note's members
// get six and its closing brace four.
std::string manifestNoteText(const BackupNote &note, bool first) {
  std::string out = first ? "[\n    " : ",\n    ";
  appendPretty(out, note.toJson(), 2);
  return out;
}

// The flag must tell whether any note text was written. Without notes the array was never opened,
// so the tail writes "[]" itself; otherwise it only closes what the first note opened.
std::string manifestTail(bool anyNotes) { return anyNotes ? "\n  ]\n}" : "[]\n}"; }

std::string manifestText(const BackupManifest &manifest) {
  std::string out = manifestHead(manifest);
  for (qsizetype i = 0; i < manifest.notes.size(); ++i) out += manifestNoteText(manifest.notes[i], i == 0);
  out += manifestTail(!manifest.notes.isEmpty());
  return out;
}

BackupManifest manifestFromBytes(const QByteArray &bytes) {
  // The decoded text is thrown away; only the decoder's error state matters, so invalid UTF-8 is
  // refused before parsing.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(decoder.decode(bytes));
  if (decoder.hasError()) throw BackupFormatError("manifest.json is geen geldige UTF-8");
  // A note's content is held to the backend's bound; the manifest wraps it in a few levels of its own.
  if (jsonNestsDeeperThan(bytes, maxJsonNesting + 8)) throw BackupFormatError("manifest.json te diep genest");
  // Parsing comes after the nesting check on the raw bytes, so a document nested too deep is
  // refused before the parser or the recursive functions here work through it.
  Json json = parseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
  return BackupManifest::fromJson(json);
}

// Gives the extension with its dot, in lower case: "Photo.PNG" gives ".png" and "a.tar.gz" gives
// ".gz". A name without a dot, or ending in one, falls back to the MIME type if allowed; an
// unlisted type gives an empty text.
QString attachmentEntryExtension(const QString &fileName, const QString &mime, bool mimeFallback) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0 && dot < fileName.size() - 1) return fileName.mid(dot).toLower();
  if (!mimeFallback) return {};
  if (mime == QLatin1String("image/png")) return QStringLiteral(".png");
  if (mime == QLatin1String("image/jpeg")) return QStringLiteral(".jpg");
  if (mime == QLatin1String("image/gif")) return QStringLiteral(".gif");
  if (mime == QLatin1String("image/webp")) return QStringLiteral(".webp");
  if (mime == QLatin1String("application/pdf")) return QStringLiteral(".pdf");
  return {};
}
