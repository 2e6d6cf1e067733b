/*
 * Picked, pasted and dropped files take separate ways in but all become `PageFile` lists that end
 * in `uploadAndInsertAttachments`, which awaits one upload after another and hands the finished
 * blocks to `insertBlocksAtSelection`. Drop events and the menu commands start these coroutines
 * detached, so the window's thread does not wait for them. The page may be destroyed during a
 * wait; code that needs it afterwards holds a `QPointer` and tests it first. A file that fails
 * gives a message and the others go on. Without `onUploadAttachment` every way in ends early.
 */
#include "app/page/editor_page.h"

// Files into a note: picked, pasted from the clipboard or dropped on the page, each uploaded once
// and all inserted as attachment blocks in one transaction where the caret is.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPointer>
#include <exception>

#include "app/blocks/block_contract.h"
#include "app/convert/block_shapes.h"
#include "app/data/attachment_size_limit.h"
#include "app/data/format_bytes.h"
#include "app/data/humanize_error.h"
#include "app/data/local/background.h"
#include "app/widgets/editor_dialog_scope.h"
#include "app/editing/rich_clipboard.h"
#include "app/l10n/app_localizations.h"
#include "app/page/drop_overlay.h"
#include "app/page/page_builders.h"
#include "app/platform/file_picker.h"
#include "app/l10n/localization_scope.h"
#include "app/settings/app_settings.h"
#include "engine/core/document/document.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcEditorPage)

namespace detail_editor_page {

// The JSON that `Node::fromJson` turns into the block. `hash` is left out when the upload gave
// none, so the key is absent rather than null.
Json attachmentBlock(const AttachmentUploadResult &result) {
  Json data = Json::object();
  data["storage_path"] = toStd(result.storagePath);
  data["mime"] = toStd(result.mime);
  data["file_name"] = toStd(result.fileName);
  data["size_bytes"] = result.sizeBytes;
  if (result.hash) data["hash"] = toStd(*result.hash);
  return Json{{"type", "attachment"}, {"data", std::move(data)}};
}

// The blocks replace the empty paragraph at the selection's start, else follow its block;
// without a selection they go to the end of the document. The caret goes to the line after them
// (an empty one made for it unless one follows already), so typing goes on below the files. One
// transaction.
void insertBlocksAtSelection(EditorState &state, const QList<NodePtr> &blocks) {
  const NodePtr root = state.document().root();
  Transaction transaction = state.transaction();
  // Used when there is no selection, or when its path is empty or leads to no node: the index
  // after the root's last child.
  Path at{static_cast<int>(root->childCount())};
  NodePtr replaced;
  if (state.selection()) {
    const Path path = state.selection()->start().path();
    NodePtr node = state.getNodeAtPath(path);
    if (node && !path.isEmpty()) {
      at = path;
      if (isEmptyParagraph(*node)) {
        replaced = node;
      } else {
        at.last() += 1;
      }
    }
  }
  // The block that will follow the inserted ones, looked up before the transaction changes any
  // path. With an empty paragraph at {2} being replaced that is {3}; with text at {2}, `at` is
  // already {3} and names it directly.
  const NodePtr next = state.getNodeAtPath(replaced ? at.next() : at);
  QList<NodePtr> nodes = blocks;
  if (!next || !isEmptyParagraph(*next)) nodes << paragraphNode();
  transaction.insertNodes(at, nodes);
  if (replaced) transaction.deleteNode(replaced);
  // Counts with the replaced paragraph gone: two files over an empty paragraph at {2} land at {2}
  // and {3}, and the caret goes to {4}, either the new empty line or the one that followed
  // already.
  Path caret = at;
  caret.last() += static_cast<int>(blocks.size());
  transaction.selectionAfter = Selection::collapsed(Position(caret, 0));
  state.apply(std::move(transaction));
}

// A dropped file, read on a worker: its bytes, or only its size when it is over the limit. A
// file that cannot be read throws, naming the path and the reason.
PageFile readDroppedFile(const QString &path) {
  PageFile file;
  // "/tmp/a.png" has its last slash at 4 and gives "a.png"; without a slash the index is -1 and
  // the whole path is the name.
  file.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  QFile source(path);
  const auto failed = [&] { return std::runtime_error(QString(path + QStringLiteral(": ") + source.errorString()).toStdString()); };
  if (!source.open(QIODevice::ReadOnly)) throw failed();
  // A file of exactly the limit is still read. For a larger one the recorded size makes
  // `uploadAndInsertAttachments` refuse it and name both sizes.
  if (source.size() > kAttachmentSizeLimit) {
    file.unreadSize = source.size();
    return file;
  }
  file.bytes = source.readAll();
  // `readAll` has no error result of its own: a failed read just gives fewer bytes, so without
  // this test a cut-off file would be attached as if whole.
  if (source.error() != QFileDevice::NoError) throw failed();
  return file;
}

}  // namespace detail_editor_page

using namespace detail_editor_page;

QCoro::Task<> EditorPage::uploadAndInsertAttachments(QList<PageFile> files) {
  QPointer<EditorPage> self = this;
  if (!_params.onUploadAttachment || files.isEmpty()) co_return;
  // A copy in the coroutine's own frame: the loop goes on with the remaining files when the page,
  // and `_params` with it, is gone.
  auto upload = _params.onUploadAttachment;
  const AppLocalizations &texts = viewTexts(this);
  toast(files.size() == 1 ? texts.attAdding() : texts.attAddingN(files.size()));
  QList<NodePtr> blocks;
  for (const PageFile &file : files) {
    if (file.size() > kAttachmentSizeLimit) {
      // Refused here rather than by the server, after it was kept on this device and queued.
      if (self) {
        const AppLocalizations &now = viewTexts(self.data());
        self->toast(now.attItemFailed(file.name, now.attTooLarge(formatBytes(file.size()), formatBytes(kAttachmentSizeLimit))));
      }
      continue;
    }
    // Caught per file, so one failed upload costs only its own block.
    try {
      auto uploading = upload(file.bytes, file.name, attachmentMimeForName(file.name));
      const AttachmentUploadResult result = co_await std::move(uploading);
      blocks << Node::fromJson(attachmentBlock(result));
    } catch (const std::exception &error) {
      if (self) self->toast(viewTexts(self.data()).attItemFailed(file.name, humanizeError(error)));
    }
  }
  // Tested again because the editor state may have gone during the uploads. The selection is read
  // only now, so the blocks go to where the caret is at this moment, not where it was when the
  // uploads began.
  if (blocks.isEmpty() || !self || !self->_state) co_return;
  insertBlocksAtSelection(*self->_state, blocks);
  const AppLocalizations &after = viewTexts(self.data());
  self->toast(blocks.size() == 1 ? after.attAdded() : after.attAddedN(blocks.size()));
}

// Follows the image formats Qt can read in this installation, so the list may differ with the
// image plugins present.
QStringList pictureFileExtensions() {
  QStringList extensions;
  for (const QByteArray &format : QImageReader::supportedImageFormats()) extensions << QString::fromLatin1(format);
  return extensions;
}

QCoro::Task<> EditorPage::pickAndInsertAttachments(QStringList extensions) {
  QPointer<EditorPage> self = this;
  if (!_params.onUploadAttachment || !_state) co_return;
  // Made at the first pick and kept by the page, because `picker` below is a reference that must
  // stay valid while the dialog is awaited.
  if (!_params.filePicker && !_ownFilePicker) _ownFilePicker = std::make_unique<DialogFilePicker>();
  FilePicker &picker = _params.filePicker ? *_params.filePicker : *_ownFilePicker;
  try {
    std::optional<QList<PickedFile>> picked;
    {
      // The files go where the caret was when the picker opened.
      EditorDialogScope scope(*_state, _editor);
      auto picking = picker.pickFiles(this, true, std::move(extensions));
      picked = co_await std::move(picking);
      // The page is tested before the selection is restored; when either fails, the command ends
      // before anything is uploaded.
      if (!self || !scope.restoreSelection()) co_return;
    }
    if (!picked) co_return;
    QList<PageFile> files;
    for (const PickedFile &file : *picked)
      if (file.bytes) files << PageFile{*file.bytes, file.name};
    auto uploading = uploadAndInsertAttachments(std::move(files));
    co_await std::move(uploading);
  } catch (const std::exception &error) {
    if (self) self->toast(viewTexts(self.data()).attPickFailed(humanizeError(error)));
  }
}

// True says only that the clipboard held a picture: a failed upload is told by
// `uploadAndInsertAttachments` and still gives true.
QCoro::Task<bool> EditorPage::pasteClipboardImage(bool silent) {
  if (!_params.onUploadAttachment) co_return false;
  const std::optional<ClipboardImage> image = readClipboardImage();
  if (!image) {
    if (!silent) toast(viewTexts(this).noImageClipboard());
    co_return false;
  }
  auto uploading = uploadAndInsertAttachments({PageFile{image->bytes, QStringLiteral("plakplaatje.") + image->ext}});
  co_await std::move(uploading);
  co_return true;
}

void EditorPage::pickAttachments(QStringList extensions) {
  runDetached(pickAndInsertAttachments(std::move(extensions)), lcEditorPage(), QStringLiteral("Bijlagen kiezen"));
}

void EditorPage::pasteImageFromMenu() {
  // The page is passed as a parameter, not captured: parameters are copied into the coroutine's
  // frame, while captures would die with the temporary lambda at the end of this statement.
  runDetached(
      [](QPointer<EditorPage> page) -> QCoro::Task<> {
        if (page) co_await page->pasteClipboardImage(false);
      }(this),
      lcEditorPage(), QStringLiteral("Afbeelding plakken"));
}

QCoro::Task<> EditorPage::dropFiles(QList<QPair<QString, std::optional<QByteArray>>> items) {
  QPointer<EditorPage> self = this;
  if (!_params.onUploadAttachment || items.isEmpty()) co_return;
  QList<PageFile> files;
  for (const auto &[path, data] : items) {
    if (data) {
      files << PageFile{*data, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)};
      continue;
    }
    try {
      // The worker gets its own copy of the path.
      const QString source = path;
      auto reading = runInBackground<PageFile>([source] { return readDroppedFile(source); });
      files << co_await std::move(reading);
    } catch (const std::exception &error) {
      if (self) self->toast(viewTexts(self.data()).fileReadFailed(humanizeError(error)));
    }
    // Needed after each wait, since the next steps call a member. Items that came with their bytes
    // skip it, as they do not suspend.
    if (!self) co_return;
  }
  auto uploading = uploadAndInsertAttachments(std::move(files));
  co_await std::move(uploading);
}

bool EditorPage::acceptsDrops() const {
  return !_params.readOnly && _params.onUploadAttachment && _state != nullptr;
}

void EditorPage::dragEnterEvent(QDragEnterEvent *event) {
  // Returning without accepting leaves the drag refused, so Qt sends this page no drop for it.
  if (!acceptsDrops() || !_params.active || !event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  _dragHovering = true;
  if (!_dropHint)
    _dropHint = new DropOverlay(_params.settings ? _params.settings->values().appTheme : AppPalette::kantoor, this);
  // Set at every drag, as the kept overlay may date from another page size; raising it puts it
  // above the editor.
  _dropHint->setGeometry(rect());
  _dropHint->show();
  _dropHint->raise();
}

void EditorPage::dragLeaveEvent(QDragLeaveEvent *) {
  _dragHovering = false;
  if (_dropHint) _dropHint->hide();
}

void EditorPage::dropEvent(QDropEvent *event) {
  // Cleared before the tests below: Qt sends no leave event after a drop, so an early return would
  // otherwise leave the hint showing.
  _dragHovering = false;
  if (_dropHint) _dropHint->hide();
  if (!acceptsDrops() || !_params.active) return;
  QList<QPair<QString, std::optional<QByteArray>>> items;
  // Addresses that are not local files are passed over; if none remain, `dropFiles` returns at
  // once.
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile()) items.append({url.toLocalFile(), std::nullopt});
  event->acceptProposedAction();
  runDetached(dropFiles(std::move(items)), lcEditorPage(), QStringLiteral("Bijlagen toevoegen"));
}
