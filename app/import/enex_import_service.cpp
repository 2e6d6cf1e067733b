#include "app/import/enex_import_service.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include "app/convert/block_shapes.h"
#include "app/data/humanize_error.h"
#include "engine/core/document/node.h"

Q_LOGGING_CATEGORY(lcEnexImport, "EnexImportService")

namespace detail_enex_import_service {

QString folderKey(const std::optional<QString> &folderId) { return folderId.value_or(QString()); }

QString quoted(const char *prefix, const QString &name, const char *suffix) {
  return QLatin1String(prefix) + QLatin1Char('"') + name + QLatin1Char('"') + QLatin1String(suffix);
}

void walkText(const Json &nodes, QString &out) {
  if (!nodes.is_array()) return;
  for (const Json &node : nodes) {
    if (!node.is_object()) continue;
    auto data = node.find("data");
    if (data != node.end() && data->is_object()) {
      auto delta = data->find("delta");
      if (delta != data->end() && delta->is_array()) {
        for (const Json &op : *delta) {
          auto insert = op.is_object() ? op.find("insert") : op.end();
          if (op.is_object() && insert != op.end() && insert->is_string() && !insert->get_ref<const std::string &>().empty())
            out += fromStd(insert->get_ref<const std::string &>());
        }
        out += QLatin1Char('\n');
      }
    }
    auto children = node.find("children");
    if (children != node.end()) walkText(*children, out);
  }
}

}  // namespace detail_enex_import_service

QString importPlainText(const Json &children) {
  QString out;
  detail_enex_import_service::walkText(children, out);
  return out.trimmed();
}

QString importSignatureKey(const QString &title, const QString &text) {
  QByteArray bytes = title.trimmed().toLower().toUtf8();
  bytes.append('\0');
  bytes.append(text.trimmed().toUtf8());
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QCoro::Task<> EnexImportService::loadExisting() {
  // What could be read is used; duplicates may go unnoticed when the store cannot be read.
  try {
    auto signatures = _store.fetchNoteSignatures();
    for (const NoteSignature &s : co_await std::move(signatures)) {
      _signatures.insert(importSignatureKey(s.title, s.text), s);
      _titlesByFolder[detail_enex_import_service::folderKey(s.folderId)].insert(s.title);
    }
    auto folders = _store.fetchFolders();
    for (const Folder &f : co_await std::move(folders)) _folderNames.insert(f.id, f.name);
  } catch (const std::exception &error) {
    qCWarning(lcEnexImport).noquote() << "EnexImportService: bestaande notities niet gelezen:" << error.what();
  }
}

QCoro::Task<DupChoice> EnexImportService::decide(const NoteSignature &existing, const PlannedNote &item,
                                                 const AskDuplicate &ask) {
  const bool sameFolder = existing.folderId == item.folderId;
  switch (_remembered) {
    case Remembered::skip: co_return DupChoice::skipAllRemaining;
    case Remembered::add: co_return DupChoice::addAllRemaining;
    case Remembered::addNumbered: co_return DupChoice::addNumberedAllRemaining;
    case Remembered::move: co_return sameFolder ? DupChoice::skipAllRemaining : DupChoice::moveAllRemaining;
    case Remembered::none: break;
  }
  DuplicateNote question;
  question.title = item.note.title;
  if (existing.folderId) {
    auto name = _folderNames.constFind(*existing.folderId);
    if (name != _folderNames.cend()) question.folderName = *name;
  }
  question.sameFolder = sameFolder;
  auto asked = ask(question);
  const DupChoice choice = co_await std::move(asked);
  switch (choice) {
    case DupChoice::moveAllRemaining: _remembered = Remembered::move; break;
    case DupChoice::addNumberedAllRemaining: _remembered = Remembered::addNumbered; break;
    case DupChoice::addAllRemaining: _remembered = Remembered::add; break;
    case DupChoice::skipAllRemaining: _remembered = Remembered::skip; break;
    default: break;
  }
  co_return choice;
}

QString EnexImportService::numberedTitle(const QString &title, const std::optional<QString> &folderId) const {
  const QSet<QString> taken = _titlesByFolder.value(detail_enex_import_service::folderKey(folderId));
  if (!taken.contains(title)) return title;
  for (int n = 2;; ++n) {
    const QString candidate = title + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (!taken.contains(candidate)) return candidate;
  }
}

Json EnexImportService::transform(const Json &children, const QHash<QString, ImportedAttachment> &byHash) const {
  Json out = Json::array();
  for (const Json &node : children) {
    if (!node.is_object()) continue;
    if (node.value("type", std::string()) == "enex_attachment") {
      const Json data = node.value("data", Json::object());
      const QString hash = fromStd(data.value("enex_hash", std::string()));
      auto path = _uploaded.constFind(hash);
      auto attachment = byHash.constFind(hash);
      if (path == _uploaded.cend() || attachment == byHash.cend()) continue;
      std::optional<double> width;
      if (auto w = data.find("enex_width"); w != data.end() && w->is_number()) width = w->get<double>();
      out.push_back(attachmentNode(attachment->fileName, attachment->mime, attachment->bytes.size(), *path, hash, width)
                        ->toJson());
      continue;
    }
    Json copy = node;
    auto nested = copy.find("children");
    if (nested != copy.end() && nested->is_array() && !nested->empty()) *nested = transform(*nested, byHash);
    out.push_back(std::move(copy));
  }
  return out;
}

void EnexImportService::registerNote(const QString &key, NoteSignature signature) {
  _titlesByFolder[detail_enex_import_service::folderKey(signature.folderId)].insert(signature.title);
  _signatures.insert(key, std::move(signature));
}

QCoro::Task<ImportResult> EnexImportService::importPlanned(QList<PlannedNote> planned, AskDuplicate askDuplicate,
                                                           ImportProgress onProgress, bool withTags,
                                                           std::function<bool()> stopRequested) {
  namespace d = detail_enex_import_service;
  ImportResult result;
  auto loading = loadExisting();
  co_await std::move(loading);
  const int total = int(planned.size());
  if (!onProgress) onProgress = [](int, int) {};
  for (int i = 0; i < total; ++i) {
    if (stopRequested && stopRequested()) {
      result.cancelled = true;
      break;
    }
    const PlannedNote &item = planned.at(i);
    const ImportedNote &note = item.note;
    try {
      Json children = Json::array();
      if (note.content.is_object()) {
        auto document = note.content.find("document");
        if (document != note.content.end() && document->is_object()) {
          auto list = document->find("children");
          if (list != document->end() && list->is_array())
            for (const Json &child : *list)
              if (child.is_object()) children.push_back(child);
        }
      }
      const QString text = importPlainText(children);
      QString title = note.title;
      const QString key = importSignatureKey(title, text);
      if (auto existing = _signatures.constFind(key); existing != _signatures.cend()) {
        const NoteSignature found = *existing;
        auto deciding = decide(found, item, askDuplicate);
        const DupChoice choice = co_await std::move(deciding);
        if (choice == DupChoice::cancel) {
          result.cancelled = true;
          break;
        }
        if (choice == DupChoice::skip || choice == DupChoice::skipAllRemaining) {
          ++result.skipped;
          onProgress(i + 1, total);
          continue;
        }
        if (choice == DupChoice::move || choice == DupChoice::moveAllRemaining) {
          auto moving = _store.moveNote(found.id, item.folderId);
          co_await std::move(moving);
          NoteSignature moved = found;
          moved.folderId = item.folderId;
          // The moved note now holds its title in the target folder: a later numbered copy there
          // must not take the same title.
          registerNote(key, moved);
          ++result.moved;
          onProgress(i + 1, total);
          continue;
        }
        if (choice == DupChoice::addNumbered || choice == DupChoice::addNumberedAllRemaining)
          title = numberedTitle(title, item.folderId);
      }
      QHash<QString, ImportedAttachment> byHash;
      QList<ImportedAttachment> kept;  // in the note's order, for the records
      for (const ImportedAttachment &attachment : note.attachments) {
        if (!_uploaded.contains(attachment.hash)) {
          try {
            auto uploading =
                _store.uploadAttachmentBytes(attachment.bytes, attachment.fileName, attachment.hash, attachment.mime);
            _uploaded.insert(attachment.hash, co_await std::move(uploading));
          } catch (const std::exception &error) {
            result.problems.append({humanizeError(error), d::quoted("Bijlage ", attachment.fileName, " overslaan")});
            continue;
          }
        }
        byHash.insert(attachment.hash, attachment);
        kept.append(attachment);
      }
      NewImportedNote create;
      create.content = Json{{"document", {{"type", "page"}, {"children", transform(children, byHash)}}}};
      create.folderId = item.folderId;
      create.title = title;
      create.searchText = text;
      if (withTags) create.tags = note.tags;
      create.created = note.created;
      create.updated = note.updated;
      auto creating = _store.createImportedNote(std::move(create));
      const NoteMeta made = co_await std::move(creating);
      if (!result.firstNoteId) result.firstNoteId = made.id;
      ++result.imported;
      registerNote(importSignatureKey(title, text), NoteSignature{made.id, title, text, item.folderId});
      if (!kept.isEmpty()) _pending.append({kept, made.id});
    } catch (const std::exception &error) {
      result.problems.append({humanizeError(error), d::quoted("Notitie ", note.title, " overslaan")});
    }
    onProgress(i + 1, total);
  }
  if (!_pending.isEmpty()) {
    // The notes must exist on the server before the attachment rows that point at them.
    auto flushing = _store.flushSyncNow();
    co_await std::move(flushing);
  }
  for (const Pending &pending : _pending) {
    for (const ImportedAttachment &attachment : pending.attachments) {
      try {
        auto writing = _store.addAttachmentRecord(attachment.fileName, attachment.hash, attachment.mime,
                                                  pending.noteId, attachment.bytes.size(),
                                                  _uploaded.value(attachment.hash));
        co_await std::move(writing);
        ++result.attachments;
      } catch (const std::exception &error) {
        result.problems.append({humanizeError(error), d::quoted("Bijlage-record ", attachment.fileName, "")});
      }
    }
  }
  co_return result;
}
