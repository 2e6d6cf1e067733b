/*
 * Builds the welcome notes in one language and later repairs the links between them. welcomeNotes
 * chooses the asset and parses it in a background task, where putImage settles the image
 * placeholders of each note. The identifiers from the asset travel along in the result, so that a
 * caller can pair them with new ones and pass that map to remapWelcomeLinks.
 */
#include "app/data/welcome_notes.h"

#include <stdexcept>

#include "app/data/local/background.h"

namespace {

const char kNoteLink[] = "marlowen://note/";

// Rebuilds the document's list of direct children; a placeholder nested deeper is not looked for.
// Content without a document object or a children list stays as it was.
void putImage(Json &content, const std::optional<Json> &imageBlock) {
  auto doc = content.find("document");
  if (doc == content.end() || !doc->is_object()) return;
  auto children = doc->find("children");
  if (children == doc->end() || !children->is_array()) return;
  Json kept = Json::array();
  for (Json &block : *children) {
    const bool placeholder = block.is_object() && jsonString(block, "type") == QLatin1String("attachment") &&
                             block.contains("data") && block["data"].is_object() &&
                             jsonString(block["data"], "placeholder") == QLatin1String("welcome-image");
    // Moving a block out leaves a hollow value behind, which is harmless because the whole old
    // list is replaced after the loop.
    if (!placeholder) kept.push_back(std::move(block));
    else if (imageBlock) kept.push_back(*imageBlock);
  }
  *children = std::move(kept);
}

}  // namespace

QString welcomeFolderName(const QString &language) {
  static const QHash<QString, QString> names = {
      {QStringLiteral("en"), QStringLiteral("Welcome")},    {QStringLiteral("de"), QStringLiteral("Willkommen")},
      {QStringLiteral("es"), QStringLiteral("Bienvenida")}, {QStringLiteral("fr"), QStringLiteral("Bienvenue")},
      {QStringLiteral("it"), QStringLiteral("Benvenuto")},  {QStringLiteral("pt"), QStringLiteral("Bem-vindo")}};
  // Dutch has no entry of its own: "nl" and unknown codes both end here, in line with the asset
  // chosen by welcomeNotes.
  return names.value(language, QStringLiteral("Welkom"));
}

QCoro::Task<QList<WelcomeNote>> welcomeNotes(QString language, std::optional<Json> imageBlock, AssetReader readAsset) {
  static const QStringList languages = {QStringLiteral("nl"), QStringLiteral("en"), QStringLiteral("de"),
                                        QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("it"),
                                        QStringLiteral("pt")};
  // The code must match exactly, so "en_US" is not taken as "en" and gives the Dutch asset.
  const QString code = languages.contains(language) ? language : QStringLiteral("nl");
  const QString path = QStringLiteral("assets/welcome/welcome_") + code + QStringLiteral(".json");
  // The task holds its own copies of the path, the image and the reader. The reader is called
  // inside it, so it must be usable from the background.
  auto task = runInBackground<QList<WelcomeNote>>([path, imageBlock, readAsset]() {
    const Json asset = parseJson(readAsset(path).toStdString());
    const Json &notes = asset.at("notes");
    if (!notes.is_array()) throw std::runtime_error("welcome asset: \"notes\" is not a list");
    QList<WelcomeNote> out;
    for (const Json &n : notes) {
      // One malformed note fails the whole list, so a caller never gets part of the set.
      if (!n.is_object() || !n.contains("title") || !n["title"].is_string() || !n.contains("content") ||
          !n["content"].is_object())
        throw std::runtime_error("welcome asset: a note lacks its title or content");
      WelcomeNote note;
      note.content = n["content"];
      putImage(note.content, imageBlock);
      if (n.contains("id") && n["id"].is_string()) note.sourceId = jsonString(n, "id");
      note.title = jsonString(n, "title");
      out.append(std::move(note));
    }
    return out;
  });
  co_return co_await std::move(task);
}

bool remapWelcomeLinks(Json &value, const QHash<QString, QString> &ids) {
  bool changed = false;
  if (value.is_object()) {
    auto delta = value.find("delta");
    if (delta != value.end() && delta->is_array()) {
      for (Json &op : *delta) {
        if (!op.is_object()) continue;
        auto attrs = op.find("attributes");
        if (attrs == op.end() || !attrs->is_object()) continue;
        auto href = attrs->find("href");
        if (href == attrs->end() || !href->is_string()) continue;
        const QString link = fromStd(href->get_ref<const std::string &>());
        if (!link.startsWith(QLatin1String(kNoteLink))) continue;
        // sizeof counts the closing zero too: 17 - 1 = 16 characters of prefix are skipped.
        const QString id = link.mid(int(sizeof(kNoteLink)) - 1);
        // A link to a note outside the map keeps its old target.
        if (id.isEmpty() || !ids.contains(id)) continue;
        *href = toStd(QLatin1String(kNoteLink) + ids.value(id));
        changed = true;
      }
    }
    // The recursive call stands before the "or" on purpose: the other way round, the first change
    // would stop the remaining children from being visited.
    for (auto &[key, child] : value.items()) changed = remapWelcomeLinks(child, ids) || changed;
  } else if (value.is_array()) {
    for (Json &child : value) changed = remapWelcomeLinks(child, ids) || changed;
  }
  return changed;
}
