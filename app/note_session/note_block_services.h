#pragma once
// What the note editor of the home shell hands its rich blocks: the user's settings, the
// repository's attachment loaders, the map tiles over the network and the backend's diagram
// renderer ("mermaid-render").
#include <QString>
#include <memory>

#include "app/blocks/rich_block_services.h"

class AppSettings;
class BackendClient;
class NotesRepo;

// `noteId`: the open note, for the attachment records of uploads.
RichBlockServices noteRichBlockServices(AppSettings &settings, std::shared_ptr<NotesRepo> repo, BackendClient *backend,
                                        const QString &noteId);

// The backend function's renderer: {"code"} answers {"svg"}, {"code", "format": "png"} answers
// {"png"} in Base64; anything else is nothing.
std::shared_ptr<MermaidRenderer> backendMermaidRenderer(BackendClient &backend);
