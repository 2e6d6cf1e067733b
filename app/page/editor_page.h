#pragma once
// The note editor page: the editor on a note's normalised content, with the application's
// builders and shortcuts, reporting every local change to its owner and taking content from
// elsewhere through its `EditorController` without reporting it back. A note whose content
// cannot be read shows the error fallback instead; the stored note is left as it is.
#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/blocks/rich_block_services.h"
#include "app/note_session/page_content_snapshot.h"
#include "engine/infra/json.h"

class AppSettings;
class Clock;
class Document;
class HeadingOutline;
class Node;
struct PreparedSnapshotRuns;
class EditorController;
class EditorScrollController;
class FilePicker;
class EditorState;
class EditorStyle;
class FocusNode;
class PageInteractions;
class TesselEditor;
struct TransactionEvent;

// What an upload gives the page for one file.
// A long note's blocks after its first screen, in a document of their own (none: not read), with
// their headings in order, read on a worker before the window's thread shares the blocks.
// `blocks`: the document's blocks once more, with references of their own taken there too, for the
// join's insert to hold while the document hands its own to the note.
struct RestOfNote {
  std::shared_ptr<Document> document;
  QList<std::shared_ptr<Node>> headings;
  QList<std::shared_ptr<Node>> blocks;
  // The blocks' snapshot runs as the page's root will hold them after the join.
  std::shared_ptr<PreparedSnapshotRuns> runs;
};

struct AttachmentUploadResult {
  QString storagePath;
  QString mime;
  QString fileName;
  qint64 sizeBytes = 0;
  std::optional<QString> hash;
};

// One file to attach: its bytes and its name. A file over the size limit comes without its bytes
// (it was never read), with its size.
struct PageFile {
  QByteArray bytes;
  QString name;
  std::optional<qint64> unreadSize{};
  qint64 size() const { return unreadSize.value_or(bytes.size()); }
};

struct EditorPageParams {
  std::optional<QString> noteId;
  std::optional<Json> content;
  // The note as it is now, read when the page loads and again when its error fallback tries once
  // more: set instead of `content` by an owner that keeps the note's content itself (a note
  // session), so that the page holds no copy of it. None: the note is no longer open.
  std::function<std::shared_ptr<const Json>()> newestContent;
  // The document of the newest content, built already (off the window's thread), when there is
  // one: asked for after `newestContent`; none makes the page read the content.
  std::function<std::shared_ptr<Document>()> builtDocument;
  // Asked for when a built document was taken: when it gives a future, that document was only the
  // first screen of a long note; the rest arrives there, as the children of that document's root
  // (none when its text could not be read: then the rest is taken from `savedContent`).
  std::function<std::optional<QFuture<std::shared_ptr<Document>>>()> restOfNote;
  // The note's content as last read or saved; none when it could not be read.
  std::function<std::shared_ptr<const Json>()> savedContent;
  // Called after every local change; the owner reads the content when it needs it (through the
  // controller's reader, or `contentToSave`), so a keystroke does not write out the document.
  std::function<void()> onChanged;
  bool readOnly = false;
  bool markdownMode = false;
  bool showExternalImages = false;
  bool imagesFromBytes = false;
  bool strikethroughDone = true;
  bool dimChecked = true;
  std::function<QCoro::Task<AttachmentUploadResult>(QByteArray bytes, QString fileName, QString mime)>
      onUploadAttachment;
  bool active = true;
  EditorController *controller = nullptr;
  Clock *clock = nullptr;
  // Shows a transient message; without it the page shows a centred notice.
  std::function<void(const QString &text)> showMessage;
  // The Markdown codec: Markdown text -> rich content map, and document JSON -> {"markdown": …}
  // (throws when the document cannot be encoded). Empty while no codec is available.
  std::function<std::optional<Json>(const QString &markdown)> markdownToDocument;
  std::function<Json(const Json &document)> markdownContentOf;
  // The user's settings: heading, link and mark styles, sinking of checked to-dos, the pinned
  // format bar (the floating toolbar shows only while it is off); none in previews.
  AppSettings *settings = nullptr;
  // Opens a linked note ("marlowen://note/…"); empty: note links open nothing.
  std::function<void(const QString &noteId, bool newTab)> openNote;
  // Settings, loaders and the renderer of the rich blocks (the page adds its messages).
  RichBlockServices richBlocks;
  // Where the user picks files to attach; none: the page's own open dialog.
  FilePicker *filePicker = nullptr;
};

// The picture types the app reads, as file extensions without the dot.
QStringList pictureFileExtensions();

class EditorPage : public QWidget {
  Q_OBJECT
 public:
  // The origin of what a load adds after its first frame (a long note's rest, the trailing
  // paragraph): not a change of the note.
  static const QString loadOrigin;
  explicit EditorPage(EditorPageParams params, QWidget *parent = nullptr);
  ~EditorPage() override;

  // Null while the note could not be read (the error fallback is shown).
  TesselEditor *editor() const { return _editor; }
  EditorState *editorState() const { return _state.get(); }
  bool showsErrorFallback() const { return _fallback != nullptr; }
  int docRevision() const { return _docRevision; }
  // Whether the page shows the first screen of a long note whose rest is still being read.
  bool awaitsRestOfNote() const { return _rest || _restHeadings; }
  // Whether the page edits its note as Markdown (and writes its content as Markdown).
  bool isMarkdownNote() const;
  // The content map of the whole note (its rest joined first when it is shown on its first screen).
  Json contentMap();
  // The content as the note stores it (a Markdown note's as Markdown); none without an editor or
  // when it cannot be written out (a message says so).
  std::optional<Json> contentToSave();
  // The same content taken now and written out by the returned call, on any thread (it throws
  // when the content cannot be written out); none without an editor.
  std::optional<PageContentSnapshot> contentSnapshot();
  // Removes (or unchecks) the checked to-dos of the open document and reports the change;
  // how many changed (0 on a read-only page).
  int rewriteCheckedTodos(bool remove);

  bool isActive() const { return _params.active; }
  void setActive(bool active);
  // A new look of checked to-dos rebuilds the document.
  void setCheckedLook(bool strikethroughDone, bool dimChecked);

  // Content from another device merged into the open editor; never reported as a change.
  QCoro::Task<> applyRemoteContent(Json content);
  // Uploads the files one by one and inserts their attachment blocks together; a file over the
  // size limit is told and left out.
  QCoro::Task<> uploadAndInsertAttachments(QList<PageFile> files);
  // The attachment commands of the page's `AttachmentScope`: pick files and attach them (a failed
  // pick is told), paste the clipboard picture (true when there was one; unless `silent`, an empty
  // clipboard is told).
  // Offers the files with one of the `extensions` (any file when empty).
  QCoro::Task<> pickAndInsertAttachments(QStringList extensions = {});
  QCoro::Task<bool> pasteClipboardImage(bool silent);
  // Files dropped on the page: read (bytes given, else from the path, on a worker; a file over the
  // size limit is not read) and attached. A file that cannot be read is told and left out.
  QCoro::Task<> dropFiles(QList<QPair<QString, std::optional<QByteArray>>> items);

 protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // Below this window width the page is narrow: small side padding, no floating toolbar.
  static constexpr int narrowWidth = 720;
  // Caret following: quiet for this long after a local edit, without margin this long after a
  // press, else the caret keeps `caretMargin` from the edges and lands `caretRoom` inside.
  static constexpr int typingQuietMs = 150;
  static constexpr int clickQuietMs = 250;
  static constexpr double caretMargin = 40;
  static constexpr double caretRoom = 24;
  static constexpr int caretScrollMs = 120;
  bool narrowWindow() const;
  static QMarginsF sidePadding(bool narrow);
  qint64 nowMs() const;
  // Narrow or wide follows the window as it is resized: side padding and floating toolbar.
  void followWindowWidth();
  void autoScrollSelectionIntoView();
  // The theme colours the built editor took, as one comparable text.
  static QString themeLookOf(const QPalette &colors);
  void setDocument(const Json &content, bool bumpRev);
  // The editor's document of the note as it is now (its owner's newest content, else the content
  // given); throws when the note is no longer open.
  Document currentNoteDocument();
  // Reads the document only after the find bar of the current one is gone; when `read` throws,
  // the current editor is left as it is.
  void setDocument(const std::function<Document()> &read, bool bumpRev);
  void tearDownEditor();
  // Builds the editor again on the note's current content (another theme or look); an open find
  // bar of this note stays open over the new editor.
  void rebuildOnSameContent();
  void showFallback(const QString &why);
  void onTransaction(const TransactionEvent &event);
  void notifyContentChanged();
  // What a written-out snapshot reports back: no error, or why it could not be written out.
  void snapshotWritten(const QString &error);
  void ensureTrailingParagraph(const QString &origin = {});
  // Appends the rest of a long note after what the first screen holds now (waiting for it when it
  // is still being read): not an edit, not undone, the caret and the view stay where they are.
  // Everything that reads, replaces or merges the whole note calls it first.
  // The rest read: its headings are read on a worker, then it joins.
  void readRestHeadings();
  void joinRestOfNote();
  void runAfterFrame(std::function<void()> step);
  void fillControllerSlots();
  // The editing extensions' view of this page: the paste question's view, the slash entries' flows.
  void registerEditingHooks(const RichBlockServices &services);
  // The page's `AttachmentScope` commands, run without waiting.
  void pickAttachments(QStringList extensions = {});
  void pasteImageFromMenu();
  void toast(const QString &text);
  void showDocumentJson();
  bool acceptsDrops() const;
  void onSettingsChanged();
  void showMarkdownSource(EditorState &state);

  EditorPageParams _params;
  // The note's controller may end before this page does.
  QPointer<EditorController> _controller;
  std::unique_ptr<EditorState> _state;
  std::unique_ptr<EditorScrollController> _scroll;
  std::unique_ptr<FocusNode> _focus;
  std::unique_ptr<FilePicker> _ownFilePicker;
  std::shared_ptr<PageInteractions> _interactions;
  std::shared_ptr<EditorStyle> _style;
  // Wraps the editor in the floating toolbar; empty while the format bar is pinned.
  std::function<QWidget *()> _wrapInToolbar;
  QPointer<QWidget> _window;
  bool _narrow = false;
  TesselEditor *_editor = nullptr;
  QWidget *_body = nullptr;
  QWidget *_fallback = nullptr;
  // Shown while files are dragged over the page.
  QWidget *_dropHint = nullptr;
  HeadingOutline *_outline = nullptr;
  // What the built editor took from the settings; a change rebuilds it.
  Json _settingsLook;
  QString _themeLook;
  int _docRevision = 0;
  // Whether the note's content was Markdown when the page last loaded it.
  bool _markdownContent = false;
  bool _formatErrorShown = false;
  // A long note shown on its first screen: where the rest arrives, how many top-level blocks the
  // first screen was read with (where the rest starts in the content map, when it is read from it), and the
  // editor state they join. `_restUnread`: the rest could not be read; nothing of the page is
  // then taken as the note's content.
  std::optional<QFuture<std::shared_ptr<Document>>> _rest;
  // The rest once read, while a worker reads its headings.
  std::optional<QFuture<RestOfNote>> _restHeadings;
  qsizetype _firstScreenCount = 0;
  const EditorState *_restState = nullptr;
  bool _restUnread = false;
  bool _dragHovering = false;
  // Long ago until the first edit and the first press.
  qint64 _lastLocalEditMs = std::numeric_limits<qint64>::min() / 2;
  qint64 _lastPointerDownMs = std::numeric_limits<qint64>::min() / 2;
};

class NoteSession;
// The page for a note session: its newest content (a change not yet saved included), reporting
// to the session and filling the session's controller.
EditorPage *buildSessionPage(NoteSession &session, Clock &clock, QWidget *parent, AppSettings *settings = nullptr,
                                  std::function<void(const QString &noteId, bool newTab)> openNote = {},
                                  RichBlockServices richBlocks = {});
// The same page's options, for callers that set more of them.
EditorPageParams sessionPageParams(NoteSession &session, Clock &clock, AppSettings *settings = nullptr,
                                        std::function<void(const QString &noteId, bool newTab)> openNote = {},
                                        RichBlockServices richBlocks = {});
