/*
 * Tells the two forms of note content apart by one test, a string under "markdown", and converts
 * between them through MdNoteCodec. Search goes through the same conversion.
 */
#include "app/convert/md_note_content.h"

#include "app/convert/md_note_codec.h"
#include "app/data/local/note_content.h"

bool isMarkdownContent(const Json &content) {
  if (!content.is_object()) return false;
  auto it = content.find("markdown");
  return it != content.end() && it->is_string();
}

QString markdownOf(const Json &content) { return isMarkdownContent(content) ? jsonString(content, "markdown") : QString(); }

Json documentJsonOf(const Json &content) {
  // The "markdown" text wins even if the map also holds a "document", and it is decoded again on
  // each call.
  if (isMarkdownContent(content)) return MdNoteCodec::decode(markdownOf(content));
  return content;
}

Json contentFromDocument(const Json &documentJson) {
  Json out = Json::object();
  out["markdown"] = toStd(MdNoteCodec::encode(documentJson));
  return out;
}

Json markdownContent(const QString &text) {
  Json out = Json::object();
  out["markdown"] = toStd(text);
  return out;
}

QString searchTextOf(const Json &content) { return noteSearchText(content, documentJsonOf); }
