/*
 * Moves a note's content and the editor's blocks to a worker, which decodes Markdown content,
 * normalises the document and prepares the result the coroutine returns.
 */
#include "app/page/remote_content.h"

#include "app/data/local/background.h"
#include "app/page/note_document.h"

QCoro::Task<std::shared_ptr<PreparedRemoteDocument>> prepareRemoteContent(
    Json content, NodeSnapshot editorThen, std::function<std::optional<Json>(const QString &markdown)> markdownToDocument) {
  // Handed over whole: the worker is their only owner while it runs.
  auto held = std::make_shared<Json>(std::move(content));
  auto then = std::make_shared<NodeSnapshot>(std::move(editorThen));
  auto preparing = runInBackground<std::shared_ptr<PreparedRemoteDocument>>([held, then, markdownToDocument] {
    if (isMarkdownContentMap(*held)) *held = documentForNote(held.get(), markdownToDocument);
    return prepareRemoteDocument(normalizeDocument(*held), std::move(*then));
  });
  // Without these resets the coroutine's frame would share ownership of both trees until it
  // finishes.
  held.reset();
  then.reset();
  co_return co_await std::move(preparing);
}
