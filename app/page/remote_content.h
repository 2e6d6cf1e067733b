#pragma once
// A newer version of the open note from elsewhere, made ready on a worker: normalised, parsed and
// its blocks' keys numbered against `editorThen`, the editor's blocks when it arrived. The caller
// applies it to the editor as it is when it comes back (`applyPreparedRemoteDocument`) and lets it
// go on a worker.
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/data/apply_remote_document.h"

QCoro::Task<std::shared_ptr<PreparedRemoteDocument>> prepareRemoteContent(Json content, NodeSnapshot editorThen);
