/*
 * Answers what the export commands ask while they run: a choice, a folder, the parts, a note's
 * content, a place for the finished file. ShellExport builds the dialogs, the temporary folder,
 * the save dialog and the printer first, then gives a ShellExportHost raw pointers to them, so
 * they must outlive the host. The host passes questions on to the dialogs, reads notes through the
 * repository and lays a note out as pages, which are either written as a PDF for the save dialog
 * or painted on a printer. Each widget dialog suspends its coroutine until it finishes; widgets
 * may vanish during that wait, hence the QPointers.
 */
#include "app/shell/shell_export_host.h"
#include "app/widgets/shell_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <utility>

#include "app/convert/export_service.h"
#include "app/convert/file_export_io.h"
#include "app/convert/pdf_layout.h"
#include "app/convert/pdf_writer.h"
#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/folder_chooser_model.h"
#include "app/note_actions/note_action_dialogs.h"
#include "app/platform/file_hand_off.h"
#include "app/platform/page_printer.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/theme/material_icons.h"
#include "app/widgets/choice_row.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

ShellExportHost::ShellExportHost(ShellExportHostDeps deps) : _deps(std::move(deps)) {}

QCoro::Task<std::optional<QString>> ShellExportHost::chooseOption(QString title, QList<ExportChoice> options) {
  co_return co_await _deps.dialogs->chooseOption(std::move(title), std::move(options));
}

QCoro::Task<std::optional<std::optional<QString>>> ShellExportHost::chooseFolder() {
  // The chooser is copied into this coroutine's frame, so a call to setFolderChooser during the
  // wait cannot destroy the function that is being awaited. It is asked without a folder to
  // exclude.
  if (const ShellFolderChooser choose = _chooser) {
    auto asking = choose(std::nullopt);
    co_return co_await std::move(asking);
  }
  // Read before the await: a temporary made inside ?: within a co_await expression is destroyed twice
  // by this compiler.
  QList<Folder> folders;
  if (_deps.folders) folders = _deps.folders();
  co_return co_await _deps.dialogs->chooseFolder(std::move(folders));
}

QCoro::Task<std::optional<QSet<QString>>> ShellExportHost::chooseParts(QSet<QString> initial) {
  co_return co_await _deps.dialogs->chooseParts(std::move(initial));
}

void ShellExportHost::showProgress(ExportProgress *progress) { _deps.dialogs->showProgress(progress); }

void ShellExportHost::closeProgress() { _deps.dialogs->closeProgress(); }

// Without a snack function the text is dropped, so callers need no check of their own.
void ShellExportHost::showMessage(QString text) {
  if (_deps.snack) _deps.snack(text);
}

QCoro::Task<> ShellExportHost::flushSave() {
  if (_deps.flushSave) co_await _deps.flushSave();
}

// Filtering keeps the order of the fetched list, so the notes stay sorted by title. A failed fetch
// is not caught here and reaches the caller as an exception.
QCoro::Task<QList<NoteMeta>> ShellExportHost::notesInFolder(std::optional<QString> folderId) {
  const QList<NoteMeta> listed = co_await _deps.repo->fetchNotes(std::move(folderId), NoteSort(NoteSort::titleAsc));
  QList<NoteMeta> kept;
  // A note on its way to the trash can still be listed until the next reload.
  for (const NoteMeta &note : listed)
    if (!note.deletedAt) kept.append(note);
  co_return kept;
}

QCoro::Task<Json> ShellExportHost::noteContent(QString noteId) {
  co_return co_await _deps.repo->notes()->fetchNoteContent(std::move(noteId));
}

QStringList ShellExportHost::storedExportParts() const { return _deps.settings->values().exportParts; }

void ShellExportHost::storeExportParts(QStringList parts) { _deps.settings->setExportParts(parts); }

QCoro::Task<bool> ShellExportHost::shareFile(QByteArray bytes, QString fileName, QString mime) {
  co_return co_await downloadBytes(*_deps.handOff, _deps.tempDir, std::move(bytes), std::move(fileName), std::move(mime));
}

QCoro::Task<bool> ShellExportHost::exportNoteArchive(QString baseName,
                                                     std::optional<QList<std::optional<QString>>> folderScope,
                                                     std::optional<QStringList> noteScope) {
  // Checked before any scope is converted: without a writer the user gets a message and the caller
  // gets false, the same result type as an export that did not happen.
  if (!_noteArchive) {
    showMessage(_deps.texts().notAvailableYet());
    co_return false;
  }
  // A scope that holds the root (a note outside folders) covers every folder.
  std::optional<QSet<QString>> folders;
  // Folders "a" and "b" give the set {a, b}; the root together with "a" leaves `folders` unset,
  // which means no limit. An empty list still gives a set, an empty one, and not "no limit". The
  // test for the root also makes the dereference of each id below valid.
  if (folderScope && !folderScope->contains(std::nullopt)) {
    folders.emplace();
    for (const std::optional<QString> &id : *folderScope) folders->insert(*id);
  }
  std::optional<QSet<QString>> notes;
  // A missing scope stays missing; a list becomes a set, so an id given twice counts once.
  if (noteScope) notes = QSet<QString>(noteScope->begin(), noteScope->end());
  auto writing = _noteArchive(std::move(baseName), std::move(folders), std::move(notes));
  co_return co_await std::move(writing);
}

// Works in two stages: first every picture and diagram is awaited and kept in memory, then the
// layout runs in one plain call that cannot await anything and looks the bytes up by path or
// source. Both PDF export and printing go through here, so they get the same pages.
QCoro::Task<std::shared_ptr<PdfDocumentLayout>> ShellExportHost::notePages(QString title, Json content) {
  const auto document = content.find("document");
  // Content without a "document" entry is laid out as an empty object rather than failing the
  // export.
  const Json root = document != content.end() ? *document : Json::object();
  // The pictures are fetched one after the other before the layout; one that cannot be read
  // prints as its card.
  auto pictures = std::make_shared<QHash<QString, QByteArray>>();
  for (const QString &path : pdfAttachmentPaths(root)) {
    try {
      // The await sits inside the loop's try block, so one failed download skips only its own path
      // and the next one is still fetched. A path that failed has no entry in the map.
      const QByteArray bytes = co_await _deps.repo->notes()->downloadAttachment(path);
      pictures->insert(path, bytes);
    } catch (const std::exception &) {
    }
  }
  // Each diagram as the renderer draws it, one after the other; one without a picture prints as
  // its code.
  auto diagrams = std::make_shared<QHash<QString, QByteArray>>();
  for (const QString &source : pdfDiagramSources(root)) {
    const std::optional<QByteArray> png = co_await diagramPicture(source, _deps.renderDiagram);
    if (png) diagrams->insert(source, *png);
  }
  PdfExportStyle style;
  style.headingColors = headingColorsForExport(*_deps.settings);
  // Makes a look-up function that shares ownership of its map, so the bytes live as long as any
  // copy of the style. A missing key gives no value, while a picture stored with zero bytes is
  // still found as an empty array; a plain value() call would make the two look alike.
  const auto lookUp = [](std::shared_ptr<QHash<QString, QByteArray>> found) {
    return [found](const QString &key) -> std::optional<QByteArray> {
      const auto it = found->constFind(key);
      if (it == found->cend()) return std::nullopt;
      return *it;
    };
  };
  style.attachment = lookUp(pictures);
  style.diagram = lookUp(diagrams);
  co_return std::make_shared<PdfDocumentLayout>(layoutNotePdf(root, title, style));
}

QCoro::Task<bool> ShellExportHost::exportPdf(QString title, Json content, QString baseName) {
  QByteArray pdf;
  {
    const ExportBusyGuard busy(_deps.dialogs->showBusy(_deps.texts().exportPreparing()));
    const std::shared_ptr<PdfDocumentLayout> pages = co_await notePages(std::move(title), std::move(content));
    pdf = writePdf(*pages);
  }
  // The extension is added here, so the base name comes without one: "Plan" is offered as
  // "Plan.pdf".
  co_return co_await shareFile(pdf, baseName + QStringLiteral(".pdf"), QStringLiteral("application/pdf"));
}

std::function<void()> ShellExportHost::showBusy(QString text) { return _deps.dialogs->showBusy(std::move(text)); }

QCoro::Task<bool> ShellExportHost::printPdf(QString title, Json content, QString jobName) {
  // Without a printer this ends before the busy dialog is shown and before anything is fetched.
  if (!_deps.printer) co_return false;
  // Declared outside the block so the pages outlast the busy guard; the paint callback then holds
  // its own reference for as long as the printer keeps it.
  std::shared_ptr<PdfDocumentLayout> pages;
  {
    const ExportBusyGuard busy(_deps.dialogs->showBusy(_deps.texts().exportPreparing()));
    pages = co_await notePages(std::move(title), std::move(content));
  }
  // Named first: a lambda built inside a co_await expression is destroyed twice by GCC 12 (here the
  // pages' last reference would go twice).
  auto printing = _deps.printer->print(std::move(jobName), [pages](QPagedPaintDevice &device) { paintPdfPages(*pages, device); });
  co_return co_await std::move(printing);
}

namespace detail_shell_export_host {

QDialog *makeExportDialog(QWidget *window, const QString &title) {
  return makeWindowModalDialog(window, QStringLiteral("exportDialog"), title);
}

QLabel *exportDialogTitle(const QString &text, QWidget *parent) { return dialogTitleLabel(text, parent); }

// Deletes the dialog once the awaiting coroutine is done with its answer.
struct ExportDialogCleanup {
  // A QPointer because the dialog is a child of the window and may already have been deleted with
  // it.
  QPointer<QDialog> dialog;
  ~ExportDialogCleanup() {
    // The coroutine can resume from inside the dialog's own finished signal, so deleting it at
    // once could destroy an object that is still emitting. deleteLater() waits for the event loop.
    if (dialog) dialog->deleteLater();
  }
};

// Stays until the export closes it: Escape and the window's close button do nothing.
class ExportProgressDialog final : public QDialog {
 public:
  using QDialog::QDialog;
  // QDialog sends Escape to reject(), so an empty override swallows it. closeProgress gets past
  // this and the close event by calling hide(), which uses neither.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// The dialog must be alive on entry. open() returns at once instead of waiting for the user, so
// the answer arrives after the coroutine has begun listening for finished. Accepting and rejecting
// both emit that signal, and the result code tells them apart.
QCoro::Task<int> runExportDialog(QPointer<QDialog> dialog) {
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  co_return result;
}

}  // namespace detail_shell_export_host

WidgetExportDialogs::WidgetExportDialogs(QWidget *window, std::function<const AppLocalizations &()> texts)
    : _window(window), _texts(std::move(texts)) {}

WidgetExportDialogs::~WidgetExportDialogs() {
  // The progress dialog is parented to the top-level window, not to this object, so one that is
  // still up would otherwise stay behind.
  if (_progress) _progress->deleteLater();
}

// Shows one clickable row per option; a click stores the row's value and accepts the dialog, while
// Cancel and Escape reject it and give no value.
QCoro::Task<std::optional<QString>> WidgetExportDialogs::chooseOption(QString title, QList<ExportChoice> options) {
  namespace d = detail_shell_export_host;
  QPointer<QDialog> dialog = d::makeExportDialog(_window, title);
  d::ExportDialogCleanup cleanup{dialog};
  auto *column = new QVBoxLayout(dialog);
  column->setSpacing(0);
  column->addWidget(d::exportDialogTitle(title, dialog));
  column->addSpacing(12);
  // Shared between the rows' click handlers and this coroutine, so the handlers stay valid
  // whichever of the two goes first.
  auto chosen = std::make_shared<std::optional<QString>>();
  for (const ExportChoice &choice : options) {
    auto *row = new ChoiceRow(choice.icon, choice.label, dialog);
    row->setObjectName(QStringLiteral("exportOption_") + choice.value);
    row->setMinimumWidth(300);
    QObject::connect(row, &ChoiceRow::clicked, dialog, [dialog, chosen, value = choice.value] {
      *chosen = value;
      if (dialog) dialog->accept();
    });
    column->addWidget(row);
  }
  column->addSpacing(12);
  auto *buttons = new QDialogButtonBox(dialog);
  buttons->addButton(_texts().cancel(), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  const int result = co_await d::runExportDialog(dialog);
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *chosen;
}

QCoro::Task<std::optional<std::optional<QString>>> WidgetExportDialogs::chooseFolder(QList<Folder> folders) {
  NoteActionDialogsOptions options;
  options.l10n = _texts;
  // Lives in this coroutine's frame, so it stays in place until the question is answered.
  WidgetNoteDialogs dialogs(_window, std::move(options));
  FolderChooserModel model(std::move(folders), std::nullopt, true, std::nullopt, std::nullopt);
  const std::optional<FolderChoice> choice = co_await dialogs.chooseFolder(std::move(model));
  if (!choice) co_return std::nullopt;
  // The outer value says that the user answered, the inner one which folder: "f1" gives "f1", the
  // root gives a present but empty value, and cancelling has already returned above.
  co_return std::optional<std::optional<QString>>(choice->folderId);
}

// Only the three parts listed here can be ticked or returned. A value in `initial` that is not
// among them is ignored: {"md", "x"} ticks Markdown alone and comes back as {"md"} if nothing is
// changed.
QCoro::Task<std::optional<QSet<QString>>> WidgetExportDialogs::chooseParts(QSet<QString> initial) {
  namespace d = detail_shell_export_host;
  const AppLocalizations &t = _texts();
  QPointer<QDialog> dialog = d::makeExportDialog(_window, t.exportPartsTitle());
  d::ExportDialogCleanup cleanup{dialog};
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(d::exportDialogTitle(t.exportPartsTitle(), dialog));
  const QList<std::pair<QString, QString>> parts = {{QStringLiteral("md"), t.exportMarkdown()},
                                                    {QStringLiteral("html"), t.exportHtml()},
                                                    {QStringLiteral("attachments"), t.attachments()}};
  QList<std::pair<QString, QPointer<QCheckBox>>> boxes;
  for (const auto &[value, label] : parts) {
    auto *box = new QCheckBox(label, dialog);
    box->setObjectName(QStringLiteral("exportPart_") + value);
    box->setChecked(initial.contains(value));
    column->addWidget(box);
    boxes.append({value, box});
  }
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  QPushButton *ok = addFilledButton(buttons, t.exportMenu());
  // An export of nothing is no export: at least one part stays ticked.
  auto refresh = [boxes, ok] {
    bool any = false;
    for (const auto &entry : boxes) any = any || (entry.second && entry.second->isChecked());
    ok->setEnabled(any);
  };
  for (const auto &entry : boxes) QObject::connect(entry.second, &QCheckBox::toggled, ok, refresh);
  // The boxes were ticked before their signals were connected, so the button's first state has to
  // be set by hand. With an empty `initial` it starts disabled.
  refresh();
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  const int result = co_await d::runExportDialog(dialog);
  if (result != QDialog::Accepted) co_return std::nullopt;
  // The boxes can still be read after the dialog has finished, because `cleanup` asks for its
  // deletion only when this coroutine ends.
  QSet<QString> chosen;
  for (const auto &[value, box] : boxes)
    if (box && box->isChecked()) chosen.insert(value);
  co_return chosen;
}

// Shows a dialog that follows `progress` until closeProgress is called. `progress` must not be
// null: it is read at once and again on every change. The connection ends by itself when either
// the progress object or the dialog is destroyed.
void WidgetExportDialogs::showProgress(ExportProgress *progress) {
  namespace d = detail_shell_export_host;
  // At most one progress dialog is tracked, so an earlier one is closed before `_progress` is
  // overwritten.
  closeProgress();
  const AppLocalizations &t = _texts();
  auto *dialog = new d::ExportProgressDialog(_window ? _window->window() : nullptr);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(t.exportBuilding());
  dialog->setObjectName(QStringLiteral("exportProgress"));
  // The archive is being built: neither Escape nor the window's close button may end the wait.
  dialog->setWindowFlags((dialog->windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  auto *column = new QVBoxLayout(dialog);
  column->setSpacing(14);
  // The dialog takes its size from its content, so it adapts when the label's text gets longer,
  // and the user cannot resize it.
  column->setSizeConstraint(QLayout::SetFixedSize);
  auto *label = new QLabel(dialog);
  auto *bar = new QProgressBar(dialog);
  bar->setTextVisible(false);
  bar->setFixedSize(int(dialogContentWidth(_window, 320)), 6);
  bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 4px; background: %1; }"
                                    " QProgressBar::chunk { border-radius: 4px; background: %2; }")
                         .arg(dialog->palette().color(QPalette::Midlight).name(),
                              dialog->palette().color(QPalette::Highlight).name()));
  column->addWidget(label);
  column->addWidget(bar);
  // Keeps the text function, not the texts, so each update uses the language in effect at that
  // moment.
  auto update = [label, bar, progress, texts = _texts] {
    const AppLocalizations &l = texts();
    if (progress->building()) {
      label->setText(l.exportBuilding());
      // A range from 0 to 0 makes QProgressBar show a running bar instead of a share.
      bar->setRange(0, 0);
    } else {
      label->setText(l.exportProgress(progress->done(), progress->total()));
      // Nothing counted yet: the bar runs without an end.
      bar->setRange(0, std::max(0, progress->total()));
      bar->setValue(progress->done());
    }
  };
  QObject::connect(progress, &ExportProgress::changed, dialog, update);
  // Fills the label and the bar for the first showing, as no change has been signalled yet.
  update();
  _progress = dialog;
  dialog->open();
}

std::function<void()> WidgetExportDialogs::showBusy(QString text) { return showBusyDialog(_window, text); }

// Can be called when nothing is shown, and twice in a row. disconnect() cuts only the listeners to
// the dialog's own signals; its link to the progress object lasts until the deferred delete.
void WidgetExportDialogs::closeProgress() {
  if (!_progress) return;
  QDialog *dialog = _progress;
  _progress = nullptr;
  dialog->disconnect();
  dialog->hide();
  dialog->deleteLater();
}

QMap<int, quint32> headingColorsForExport(const AppSettings &settings) {
  QMap<int, quint32> colors;
  for (int level = 1; level <= 4; ++level)
    if (const std::optional<QRgb> color = settings.values().headingStyles.forLevel(level).color)
      colors.insert(level, *color);
  return colors;
}

ShellExport::ShellExport(QWidget *window, ShellController &controller, DiagramPngRenderer renderDiagram,
                         FileDialogFolder *folder)
    : _controller(&controller),
      _tempDir(std::make_unique<QTemporaryDir>()),
      _dialogs(std::make_unique<WidgetExportDialogs>(window, [&controller]() -> const AppLocalizations & {
        return controller.texts();
      })),
      _handOff(std::make_unique<SaveDialogFileHandOff>(window, folder)),
      _printer(std::make_unique<DialogPagePrinter>(window)),
      _renderDiagram(std::move(renderDiagram)) {
  // The repository and the settings are passed as plain pointers, so the host may use them only
  // while the controller lives. The save, message and folder calls go through `guard` and do
  // nothing, or give an empty list, once it is gone.
  ShellRepo *repo = &controller.repo();
  QPointer<ShellController> guard(&controller);
  ShellExportHostDeps deps;
  deps.dialogs = _dialogs.get();
  deps.repo = repo;
  deps.settings = &controller.settings();
  deps.handOff = _handOff.get();
  deps.printer = _printer.get();
  // If the temporary folder could not be created, the path is left empty.
  deps.tempDir = _tempDir->isValid() ? _tempDir->path() : QString();
  deps.flushSave = [guard]() -> QCoro::Task<> {
    if (guard) co_await guard->flushSave();
  };
  deps.snack = [guard](const QString &text) {
    if (guard) guard->snack(text);
  };
  deps.texts = [&controller]() -> const AppLocalizations & { return controller.texts(); };
  // Read at each question, so the chooser offers the folders of that moment and not those from
  // when the window was built.
  deps.folders = [guard] { return guard ? guard->state().folders : QList<Folder>{}; };
  deps.renderDiagram = _renderDiagram;
  // Built last, since its dependencies point into the members set up above.
  _host = std::make_unique<ShellExportHost>(std::move(deps));
}

ExportCommandHost &ShellExport::host() const { return *_host; }

// Gives null once the controller is gone, so callers must check. The heading colours are copied
// now and later changes do not reach this exporter. Its fetch function keeps a plain pointer to
// the repository, so it must not be used after the controller.
std::unique_ptr<ExportService> ShellExport::makeExporter() const {
  ShellController *controller = _controller.data();
  if (!controller) return nullptr;
  ShellRepo *repo = &controller->repo();
  auto fetch = [repo](QString storagePath) -> QCoro::Task<std::optional<QByteArray>> {
    // An attachment that cannot be read is left out of the export rather than failing it.
    try {
      co_return co_await repo->notes()->downloadAttachment(std::move(storagePath));
    } catch (const std::exception &) {
      co_return std::nullopt;
    }
  };
  return std::make_unique<ExportService>(std::move(fetch), headingColorsForExport(controller->settings()), _renderDiagram);
}

void ShellExport::setFolderChooser(ShellFolderChooser chooser) { _host->setFolderChooser(std::move(chooser)); }

void ShellExport::setNoteArchiveWriter(ShellExportHost::NoteArchiveWriter writer) {
  _host->setNoteArchiveWriter(std::move(writer));
}

QCoro::Task<> ShellExport::exportFolder(QString folderId, QString name) {
  ShellController *controller = _controller.data();
  if (!controller || !controller->alive()) co_return;
  // Cannot be null here, as the controller was checked just above. It is held in this frame
  // because exportShellFolder takes it by reference and needs it until the run ends.
  const std::unique_ptr<ExportService> exporter = makeExporter();
  auto running = exportShellFolder(*_host, *exporter, *controller, std::move(folderId), std::move(name));
  co_await std::move(running);
}

QCoro::Task<> exportShellFolder(ExportCommandHost &host, ExportService &exporter, ShellController &controller,
                                QString folderId, QString name) {
  // Built per run: the texts are those of the language in effect now.
  ExportCommands commands(host, exporter, controller.texts());
  auto running = commands.exportSubtreeZip(std::move(folderId), std::move(name), controller.state().folders);
  co_await std::move(running);
}

// Defined here because the header only declares some of the owned types, and a unique_ptr needs
// the full type to delete its object. Members go in reverse order, so the host is destroyed before
// what it points to.
ShellExport::~ShellExport() = default;
