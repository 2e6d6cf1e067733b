#pragma once
// A newer version of the open note from elsewhere, made ready on a worker: a Markdown note's
// decoded, the document normalised, parsed and its blocks' keys numbered and matched against
// `editorThen`, the editor's blocks when it arrived. The caller applies it to the editor as it is
// when it comes back (`applyPreparedRemoteDocument`) and lets it go on a worker.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/apply_remote_document.h"

// `markdownToDocument` runs on the worker: it must hold nothing of the window's thread.
QCoro::Task<std::shared_ptr<PreparedRemoteDocument>> prepareRemoteContent(
    Json content, NodeSnapshot editorThen,
    std::function<std::optional<Json>(const QString &markdown)> markdownToDocument = {});
