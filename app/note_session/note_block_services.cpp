/*
 * Builds the callbacks through which a note's rich blocks reach settings, attachments, map tiles
 * and diagram rendering. The settings are watched through a guarded pointer and the repository
 * through a weak one, so an open editor keeps neither alive. When one of them is gone a callback
 * gives a default or nothing, except that an upload throws. Diagram requests share one helper that
 * turns a failed call into no answer.
 */
#include "app/note_session/note_block_services.h"

#include <QCryptographicHash>
#include <QPointer>
#include <stdexcept>
#include <QUrl>

#include "app/backend/functions_client.h"
#include "app/data/notes_repo.h"
#include "app/location/network_tile_fetcher.h"
#include "app/settings/app_settings.h"

namespace detail_note_block_services {
// Takes the body by value, so it stays in the coroutine's frame while the request is under way. An
// exception and an answer that is no JSON object both come back as nothing, so the renderers have
// one failure to check.
QCoro::Task<std::optional<Json>> callMermaidRender(BackendClient *backend, Json body) {
  try {
    FunctionsClient functions(*backend);
    const FunctionResponse response = co_await functions.invoke(QStringLiteral("mermaid-render"), body);
    if (!response.data.is_object()) co_return std::nullopt;
    co_return response.data;
  } catch (const std::exception &) {
    co_return std::nullopt;
  }
}
}  // namespace detail_note_block_services

std::shared_ptr<MermaidRenderer> backendMermaidRenderer(BackendClient &backend) {
  auto renderer = std::make_shared<MermaidRenderer>();
  // Held without ownership: the backend must outlive the renderer and its running calls.
  BackendClient *client = &backend;
  renderer->renderSvg = [client](QString source) -> QCoro::Task<std::optional<QString>> {
    Json body = Json::object();
    body["code"] = toStd(source);
    const std::optional<Json> answer = co_await detail_note_block_services::callMermaidRender(client, std::move(body));
    if (!answer || !answer->contains("svg") || !answer->at("svg").is_string()) co_return std::nullopt;
    co_return fromStd(answer->at("svg").get_ref<const std::string &>());
  };
  renderer->renderPng = [client](QString source) -> QCoro::Task<std::optional<QByteArray>> {
    Json body = Json::object();
    body["code"] = toStd(source);
    body["format"] = "png";
    const std::optional<Json> answer = co_await detail_note_block_services::callMermaidRender(client, std::move(body));
    if (!answer || !answer->contains("png") || !answer->at("png").is_string()) co_return std::nullopt;
    // By default Qt skips characters outside the Base64 alphabet and decodes the rest; aborting
    // turns a damaged answer into nothing instead of broken image bytes.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(answer->at("png").get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) co_return std::nullopt;
    co_return *decoded;
  };
  return renderer;
}

RichBlockServices noteRichBlockServices(AppSettings &settings, std::shared_ptr<NotesRepo> repo, BackendClient *backend,
                                        const QString &noteId) {
  RichBlockServices services;
  QPointer<AppSettings> watched = &settings;
  // Read at each call, so a changed setting counts without building the services again; once the
  // settings object is gone, the map is off.
  services.locationMap = [watched] { return watched && watched->values().locationMap; };
  services.attachmentPreview = [watched] {
    return watched ? watched->values().attachmentPreview : AttachmentPreviewMode::wideOnly;
  };
  services.tileFetcher = std::make_shared<NetworkTileFetcher>();
  std::weak_ptr<NotesRepo> weakRepo = repo;
  services.resolveUrl = [weakRepo](QString storagePath) -> QCoro::Task<std::optional<QString>> {
    // Locking once keeps the repository alive until this call ends, also across the wait.
    const auto repo = weakRepo.lock();
    if (!repo) co_return std::nullopt;
    const QUrl url = co_await repo->signedAttachmentUrl(storagePath);
    if (!url.isValid() || url.isEmpty()) co_return std::nullopt;
    co_return url.toString();
  };
  services.loadBytes = [weakRepo](QString storagePath) -> QCoro::Task<std::optional<QByteArray>> {
    const auto repo = weakRepo.lock();
    if (!repo) co_return std::nullopt;
    co_return co_await repo->downloadAttachment(storagePath);
  };
  services.uploadAttachment = [weakRepo, noteId](QByteArray bytes, QString fileName, QString mime) -> QCoro::Task<UploadedAttachment> {
    const auto repo = weakRepo.lock();
    if (!repo) throw std::runtime_error("De notitie is gesloten");
    UploadedAttachment uploaded;
    uploaded.fileName = fileName;
    uploaded.mime = mime;
    uploaded.sizeBytes = bytes.size();
    // Hashed from the bytes alone, so equal content gives the same 32 hex digits whatever the file
    // is called.
    uploaded.hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    uploaded.storagePath = co_await repo->uploadAttachmentBytes(bytes, fileName, *uploaded.hash, mime);
    // Comes after the upload because the record needs the path it returned; a failed upload throws
    // before this and leaves no record.
    co_await repo->addAttachmentRecord(fileName, uploaded.hash, mime, noteId, uploaded.sizeBytes, uploaded.storagePath);
    co_return uploaded;
  };
  if (backend) services.mermaid = backendMermaidRenderer(*backend);
  return services;
}
