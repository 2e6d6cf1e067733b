/*
 * Shows a window-modal dialog in which the user ticks notes from picked ENEX files, previews one,
 * renames notebooks and starts an import through a callback. The state lives in EnexPickerModel:
 * handlers change the model, and render() then redraws the widgets from it, for the list's own
 * signals only after they have returned. An import goes through startImport(), run(), the callback
 * and finishImport(), after which the dialog closes or is drawn again. The coroutine at the end
 * keeps the Picker until the dialog finishes; the shared _open flag tells an import still running
 * that the Picker has gone.
 */
#include "app/import/enex_picker_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>
#include <qcoro/qcorosignal.h>

#include "app/l10n/app_localizations.h"
#include "app/page/editor_page.h"
#include "app/theme/material_icons.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcEnexPicker, "import")

namespace detail_enex_picker_dialog {

// The values are the tree's column indexes, so a new column also needs the column count in build()
// and the background loop in noteItem() raised from 3.
enum Column { nameColumn = 0, infoColumn = 1, importColumn = 2 };
// The four roles are stored on nameColumn only, so handlers read them there whichever column was
// clicked.
constexpr int kindRole = Qt::UserRole;
// An index into the model's files. The header of the loose notes stands for several files and
// carries none, so reading it there gives 0, which must not be taken for the first file.
constexpr int fileRole = Qt::UserRole + 1;
constexpr int noteRole = Qt::UserRole + 2;
// Set on notebook headers only; an empty hint is how NameDelegate recognises the cells it must
// leave alone.
constexpr int hintRole = Qt::UserRole + 3;

// A notebook's name is edited in its header, and only there (not its counts beside it); the
// file's name is the field's hint, and a name left empty shows that hint, which is also what the
// notebook is then imported under.
class NameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Takes the default editor and dresses it up, so that reading and writing the text stays with
  // the base class. Note lines never get this far, because noteItem() leaves out the editable
  // flag.
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // Flags hold for a whole item, not for a column, so a double click on a header's counts also
    // asks for an editor; null refuses it.
    if (index.column() != nameColumn) return nullptr;
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *field = qobject_cast<QLineEdit *>(editor)) {
      field->setPlaceholderText(index.data(hintRole).toString());
      QFont bold = field->font();
      bold.setBold(true);
      field->setFont(bold);
    }
    return editor;
  }

 protected:
  // Changes only what is painted: the item's own text stays empty, so itemChanged() does not
  // mistake the hint for a name that was typed.
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QString hint = index.data(hintRole).toString();
    // Blanks count as empty: with the hint "Recipes", a name of three spaces is painted as
    // "Recipes" in the placeholder colour, while "Food" is painted as it is.
    if (hint.isEmpty() || !option->text.trimmed().isEmpty()) return;
    option->text = hint;
    option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
  }
};

// One open dialog: the model and the widgets that draw it.
class Picker {
 public:
  // build() has to run before render(), which writes to the widgets made there. The texts are kept
  // by reference and must outlive the Picker.
  Picker(QDialog *dialog, const AppLocalizations &t, QList<EnexFile> files,
         std::function<QCoro::Task<bool>(EnexSelection)> onImport)
      : _dialog(dialog), _t(t), _model(std::move(files)), _onImport(std::move(onImport)) {
    build();
    // The icons take their colours from the palette the window's style gives the widgets.
    _dialog->ensurePolished();
    render();
  }
  // An import may still be waiting in run(); it holds its own share of this flag and reads it
  // before touching the Picker again.
  ~Picker() { *_open = false; }

 private:
  void build() {
    const QWidget *window = _dialog->parentWidget() ? _dialog->parentWidget()->window() : nullptr;
    const int ww = window ? window->width() : 1200;
    const int wh = window ? window->height() : 800;
    // Leaves room around the parent window within fixed limits: 1200 x 800 gives 1104 x 620, cut
    // to 980 x 560, while 800 x 600 gives 704 x 420.
    _dialog->resize(std::clamp(ww - 96, 320, 980), std::clamp(wh - 180, 280, 560));
    auto *column = new QVBoxLayout(_dialog);
    _title = dialogTitleLabel(QString(), _dialog);
    column->addWidget(_title);
    auto *content = new QHBoxLayout;
    column->addLayout(content, 1);

    auto *listColumn = new QVBoxLayout;
    auto *header = new QHBoxLayout;
    _all = new QCheckBox(_dialog);
    _all->setObjectName(QStringLiteral("enexSelectAll"));
    _all->setTristate(true);
    // clicked comes from the user only, so the setCheckState() in render() does not come back
    // here. Qt has by then moved the box through its own three states; render() replaces that with
    // the state the model arrives at.
    QObject::connect(_all, &QCheckBox::clicked, _dialog, [this] {
      QList<int> every;
      for (int f = 0; f < _model.files().size(); ++f) every << f;
      _model.pressGroup(every);
      render();
    });
    header->addWidget(_all);
    header->addStretch(1);
    _sortTitle = sortButton(QStringLiteral("enexSortTitle"), EnexSortBy::title);
    _sortModified = sortButton(QStringLiteral("enexSortModified"), EnexSortBy::modified);
    header->addWidget(_sortTitle);
    header->addWidget(_sortModified);
    listColumn->addLayout(header);
    _list = new QTreeWidget(_dialog);
    _list->setObjectName(QStringLiteral("enexPickerList"));
    _list->setColumnCount(3);
    _list->setHeaderHidden(true);
    _list->setUniformRowHeights(true);
    // The previewed line carries the only mark (a faint accent); a selection would cover it.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setItemDelegate(new NameDelegate(_list));
    // The triggers apply to the whole tree; the editable flag and NameDelegate narrow them down to
    // the name of a notebook.
    _list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    _list->header()->setStretchLastSection(false);
    // The name keeps a fixed share (longer titles are elided, shown whole in their tooltip); the
    // dates, counts and sizes take the rest.
    _list->header()->setSectionResizeMode(nameColumn, QHeaderView::Interactive);
    // In the wide layout the list is 400 across: 170 for the name and 28 for the import sign leave
    // about 200 for the info column, less frame and margins.
    _list->header()->resizeSection(nameColumn, ww >= 900 ? 170 : 130);
    _list->header()->setSectionResizeMode(infoColumn, QHeaderView::Stretch);
    _list->header()->setSectionResizeMode(importColumn, QHeaderView::Fixed);
    _list->header()->resizeSection(importColumn, 28);
    // Ticks and renames by the user both arrive through this one signal; render() blocks it while
    // it fills the list.
    QObject::connect(_list, &QTreeWidget::itemChanged, _dialog,
                     [this](QTreeWidgetItem *item, int column) { itemChanged(item, column); });
    QObject::connect(_list, &QTreeWidget::itemClicked, _dialog,
                     [this](QTreeWidgetItem *item, int column) { itemClicked(item, column); });
    QObject::connect(_list, &QTreeWidget::itemExpanded, _dialog, [this](QTreeWidgetItem *item) { expanded(item, true); });
    QObject::connect(_list, &QTreeWidget::itemCollapsed, _dialog,
                     [this](QTreeWidgetItem *item) { expanded(item, false); });
    listColumn->addWidget(_list, 1);
    auto *listHolder = new QWidget(_dialog);
    listHolder->setLayout(listColumn);
    listHolder->setFixedWidth(ww >= 900 ? 400 : 320);
    content->addWidget(listHolder);
    QFrame *divider = makeDivider(_dialog);
    divider->setFrameShape(QFrame::VLine);
    content->addWidget(divider);
    _preview = new QVBoxLayout;
    // One line, however long the title: the preview never widens the dialog.
    _previewTitle = new ElidedLabel(QString(), _dialog);
    _previewTitle->setObjectName(QStringLiteral("enexPreviewTitle"));
    QFont bold = _previewTitle->font();
    bold.setBold(true);
    _previewTitle->setFont(bold);
    _previewDate = new QLabel(_dialog);
    _preview->addWidget(_previewTitle);
    _preview->addWidget(_previewDate);
    _preview->addWidget(makeDivider(_dialog));
    content->addLayout(_preview, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _tags = new QPushButton(_dialog);
    _tags->setObjectName(QStringLiteral("enexImportTags"));
    _tags->setCheckable(true);
    // Like the box above the list this listens to clicked, so the setChecked() in render() does
    // not count as a press.
    QObject::connect(_tags, &QPushButton::clicked, _dialog, [this](bool on) {
      _model.setWithTags(on);
      render();
    });
    actions->addWidget(_tags);
    _cancel = new QPushButton(_t.cancel(), _dialog);
    _cancel->setObjectName(QStringLiteral("enexPickerCancel"));
    QObject::connect(_cancel, &QPushButton::clicked, _dialog, &QDialog::reject);
    actions->addWidget(_cancel);
    _import = new QPushButton(_dialog);
    _import->setObjectName(QStringLiteral("enexPickerImport"));
    _import->setDefault(true);
    // The ring sits in the button's layout; render() shifts it by changing that layout's left
    // margin, so the layout must exist from here on.
    _importBusy = addIconRing(_import, 16, 16);
    // Imports all that is ticked: the dialog closes on success, so no single notes are passed on
    // to be marked.
    QObject::connect(_import, &QPushButton::clicked, _dialog,
                     [this] { startImport(_model.selection(), true, {}); });
    actions->addWidget(_import);
    column->addLayout(actions);
  }

  QToolButton *sortButton(const QString &name, EnexSortBy key) {
    auto *button = new QToolButton(_dialog);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    QObject::connect(button, &QToolButton::clicked, _dialog, [this, key] {
      _model.pressSort(key);
      render();
    });
    return button;
  }

  // The active order shows its direction in the accent colour; the others a muted up-and-down sign.
  void showSort(QToolButton *button, EnexSortBy key, const QString &label) {
    const bool active = _model.sortBy() == key;
    const QString icon = !active ? QStringLiteral("unfold_more")
                         : _model.ascending() ? QStringLiteral("arrow_upward")
                                              : QStringLiteral("arrow_downward");
    const QPalette palette = button->palette();
    button->setText(label);
    button->setIcon(materialIcon(icon, palette.color(active ? QPalette::Highlight : QPalette::PlaceholderText), 16));
  }

  // Where the style draws a button's icon: the icon and the label are centred together.
  static int iconLeft(const QPushButton *button) {
    // Rebuilds by hand the option the style would draw from, because the position of a button's
    // icon cannot be asked for directly.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // Icon, a gap of 4 and text count as one block. With contents from x 10 and 200 wide, an icon
    // of 16 and a text of 100, the block is 120 wide and starts at 10 + 80 / 2 = 50.
    const int label = option.iconSize.width() + 4 + button->fontMetrics().horizontalAdvance(option.text);
    return contents.x() + (contents.width() - label) / 2;
  }

  static Qt::CheckState stateOf(EnexTick tick) {
    switch (tick) {
      case EnexTick::ticked: return Qt::Checked;
      case EnexTick::indeterminate: return Qt::PartiallyChecked;
      case EnexTick::unticked: break;
    }
    return Qt::Unchecked;
  }

  // Brings its own leading separator and is empty without attachments, so callers can append it
  // unconditionally.
  QString attachmentsText(const EnexNoteStats &s) const {
    return s.attCount > 0 ? QStringLiteral(" · ") + QString::number(s.attCount) + QStringLiteral(" 📎 (") +
                                enexHumanSize(s.attBytes) + QLatin1Char(')')
                          : QString();
  }

  QString noteSubtitle(EnexNoteRef ref) const {
    const EnexNoteInfo &note = _model.files()[ref.file].notes[ref.note];
    const EnexNoteStats &s = _model.stats(ref);
    // The date of the last change wins; a note without one shows its creation date, as the preview
    // does.
    QString text = enexFormatDate(note.updated ? note.updated : note.created, _t.localeName()) + QStringLiteral(" · ") +
                   QString::number(s.chars) + QLatin1Char(' ') + _t.characters().toLower() + attachmentsText(s);
    if (_model.isImported(ref)) text += QStringLiteral(" · ✓ ") + _t.importedTag();
    return text;
  }

  // Returns an item that is not yet in a tree; the caller's addChild() takes ownership. The file
  // and note indexes stored here are what refOf() later turns back into a reference.
  QTreeWidgetItem *noteItem(EnexNoteRef ref) {
    const EnexNoteInfo &note = _model.files()[ref.file].notes[ref.note];
    auto *item = new QTreeWidgetItem;
    item->setData(nameColumn, kindRole, int(EnexPickerRow::Kind::noteLine));
    item->setData(nameColumn, fileRole, ref.file);
    item->setData(nameColumn, noteRole, ref.note);
    // Replaces Qt's default flags: without the editable and selectable ones, a note can be ticked
    // and clicked but not renamed or selected.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(nameColumn, _model.isTicked(ref) ? Qt::Checked : Qt::Unchecked);
    item->setText(nameColumn, note.title.isEmpty() ? _t.untitled() : note.title);
    QFont bold = item->font(nameColumn);
    bold.setBold(true);
    item->setFont(nameColumn, bold);
    item->setToolTip(nameColumn, item->text(nameColumn));
    item->setToolTip(infoColumn, noteSubtitle(ref));
    item->setText(infoColumn, noteSubtitle(ref));
    // While an import runs only the line's own import waits (a click on it does nothing then); its
    // box and its preview stay usable.
    const QPalette::ColorGroup state = _model.busy() ? QPalette::Disabled : QPalette::Active;
    item->setIcon(importColumn,
                  materialIcon(QStringLiteral("download"), _list->palette().color(state, QPalette::Text), 18));
    item->setToolTip(importColumn, _t.importThisNote());
    if (_model.previewed() == ref) {
      QColor accent = _list->palette().color(QPalette::Highlight);
      accent.setAlphaF(0.08f);
      for (int c = 0; c < 3; ++c) item->setBackground(c, accent);
    }
    return item;
  }

  void render() {
    using Kind = EnexPickerRow::Kind;
    const int total = _model.totalCount();
    const int files = int(_model.files().size());
    _title->setText(files == 1 ? _t.enexPickTitle() + QStringLiteral(" (") + QString::number(total) + QLatin1Char(')')
                               : _t.enexPickTitleMulti(files, total));
    QList<int> every;
    for (int f = 0; f < files; ++f) every << f;
    _all->setCheckState(stateOf(_model.groupValue(every)));
    // A QString result, not the concatenation's builder, which would refer to the texts made here.
    showSort(_sortTitle, EnexSortBy::title, _t.sortByTitle());
    showSort(_sortModified, EnexSortBy::modified, _t.sortByModified());

    // Filling the list sets ticks, texts and expansion, which would otherwise reach itemChanged()
    // and expanded() as if the user had done it, and each expansion would ask for another render
    // without end.
    const QSignalBlocker quiet(_list);
    // Clearing the list loses the scroll position, so it is taken first and put back once the rows
    // are in again.
    const int scroll = _list->verticalScrollBar() ? _list->verticalScrollBar()->value() : 0;
    _list->clear();
    QTreeWidgetItem *group = nullptr;
    // Rows are read in order: a header opens a group and the note lines after it go under that
    // group. A note line before the first header would be left out.
    for (const EnexPickerRow &row : _model.rows()) {
      if (row.kind == Kind::looseHeader) {
        group = new QTreeWidgetItem(_list);
        group->setData(nameColumn, kindRole, int(Kind::looseHeader));
        group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        group->setCheckState(nameColumn, stateOf(_model.groupValue(_model.loose())));
        group->setText(nameColumn, QStringLiteral("📄 ") + _t.enexLooseNotes());
        QFont bold = group->font(nameColumn);
        bold.setBold(true);
        group->setFont(nameColumn, bold);
        group->setText(infoColumn, _t.enexLooseSubtitle(_model.loose().size()));
        // Only lines the model lists become children, so a group can be without any; the forced
        // arrow still lets the user open it.
        group->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        group->setExpanded(_model.looseExpanded());
      } else if (row.kind == Kind::notebookHeader) {
        group = new QTreeWidgetItem(_list);
        group->setData(nameColumn, kindRole, int(Kind::notebookHeader));
        group->setData(nameColumn, fileRole, row.file);
        group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        group->setCheckState(nameColumn, stateOf(_model.groupValue({row.file})));
        group->setIcon(nameColumn, materialIcon(QStringLiteral("folder"), _list->palette().color(QPalette::Highlight), 18));
        // The name goes in as the model has it, even when empty, because itemChanged() compares
        // this text with folderName() to detect a rename.
        group->setText(nameColumn, _model.folderName(row.file));
        group->setData(nameColumn, hintRole, _model.files()[row.file].baseName());
        group->setToolTip(nameColumn, _model.files()[row.file].baseName());
        QFont bold = group->font(nameColumn);
        bold.setBold(true);
        group->setFont(nameColumn, bold);
        group->setText(infoColumn, _t.enexNotebookSubtitle(_model.files()[row.file].notes.size()) +
                                       attachmentsText(_model.fileStats(row.file)));
        group->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        group->setExpanded(_model.isExpanded(row.file));
      } else if (group) {
        group->addChild(noteItem({row.file, row.note}));
        group->setExpanded(true);
      }
    }
    if (_list->verticalScrollBar()) _list->verticalScrollBar()->setValue(scroll);

    const QStringList tags = _model.allTags();
    _tags->setVisible(!tags.isEmpty());
    _tags->setChecked(_model.withTags());
    _tags->setText(_t.enexImportTags(tags.size()));
    _tags->setIcon(materialIcon(_model.withTags() ? QStringLiteral("label") : QStringLiteral("label_off"),
                                _tags->palette().color(QPalette::Active, QPalette::ButtonText), 18));
    _tags->setEnabled(!_model.busy());
    _cancel->setEnabled(!_model.busy());
    const int selected = _model.selectedCount();
    // With 12 notes, 12 selected gives the text with one number, and 5 selected gives the text
    // with both 5 and 12.
    _import->setText(selected == total ? _t.importSelectionBtn(selected) : _t.importSelectionOfBtn(selected, total));
    // While the callback runs, a turning ring takes the download sign's place: the sign's room
    // stays (a blank icon), so the label does not move under the ring.
    if (_model.busy()) {
      QPixmap blank(_import->iconSize());
      blank.fill(Qt::transparent);
      _import->setIcon(QIcon(blank));
      // Centres the ring on the blank icon: with the icon at 50 and 20 wide, a ring of 16 starts
      // at 50 + 4 / 2 = 52. A label wider than the button can make this negative, hence the limit
      // at 0 below.
      const int ringLeft = iconLeft(_import) + (_import->iconSize().width() - _importBusy->sizeHint().width()) / 2;
      _import->layout()->setContentsMargins(std::max(0, ringLeft), 0, 0, 0);
    } else {
      // Drawn in the enabled colour whatever state the button is in now (it may still be disabled
      // from the import that just ended); a disabled button greys its icon itself.
      _import->setIcon(materialIcon(QStringLiteral("download"),
                                    _import->palette().color(QPalette::Active, QPalette::ButtonText), 18));
    }
    _importBusy->setVisible(_model.busy());
    _import->setEnabled(_model.canImport());
    renderPreview();
  }

  // Title and date are written on each render, but the page is built only when the previewed note
  // changes.
  void renderPreview() {
    const std::optional<EnexNoteRef> ref = _model.previewed();
    if (!ref) {
      _previewTitle->setFullText(QString());
      _previewDate->clear();
      // _page is a QPointer and becomes null by itself here; _shown is reset with it so the two
      // keep agreeing.
      delete _page;
      _shown.reset();
      return;
    }
    const EnexNoteInfo &note = _model.files()[ref->file].notes[ref->note];
    _previewTitle->setFullText(note.title.isEmpty() ? _t.untitled() : note.title);
    _previewDate->setText(enexFormatDate(note.updated ? note.updated : note.created, _t.localeName()));
    // render() also runs after every tick, sort or fold; keeping the page avoids converting the
    // note again and losing the reader's place in it.
    if (_shown == ref && _page) return;
    delete _page;
    EditorPageParams params;
    // Made from the indexes in the model, so it differs for each note in this dialog: file 0, note
    // 3 gives "enex-preview-0-3".
    params.noteId = QStringLiteral("enex-preview-%1-%2").arg(ref->file).arg(ref->note);
    params.content = _model.previewJson(*ref);
    params.readOnly = true;
    params.strikethroughDone = false;
    params.dimChecked = true;
    _page = new EditorPage(std::move(params), _dialog);
    _page->setObjectName(QStringLiteral("enexPreviewPage"));
    _preview->addWidget(_page, 1);
    _shown = ref;
  }

  // Gives nothing for the two kinds of header, so callers can use the result to tell a note line
  // from the rest.
  static std::optional<EnexNoteRef> refOf(QTreeWidgetItem *item) {
    if (item->data(nameColumn, kindRole).toInt() != int(EnexPickerRow::Kind::noteLine)) return std::nullopt;
    return EnexNoteRef{item->data(nameColumn, fileRole).toInt(), item->data(nameColumn, noteRole).toInt()};
  }

  // The signal does not say whether text or tick changed, so both are compared with the model and
  // only a real difference is passed on.
  void itemChanged(QTreeWidgetItem *item, int column) {
    if (column != nameColumn) return;
    const auto kind = EnexPickerRow::Kind(item->data(nameColumn, kindRole).toInt());
    const int file = item->data(nameColumn, fileRole).toInt();
    // A rename needs no render: the item already shows the new text, and NameDelegate paints the
    // hint if it was emptied.
    if (kind == EnexPickerRow::Kind::notebookHeader && item->text(nameColumn) != _model.folderName(file)) {
      _model.setFolderName(file, item->text(nameColumn));
      return;
    }
    const bool ticked = item->checkState(nameColumn) != Qt::Unchecked;
    if (kind == EnexPickerRow::Kind::noteLine) {
      const EnexNoteRef ref = *refOf(item);
      // The model offers a toggle, not a set; without this comparison a change that left the tick
      // alone would flip the note.
      if (ticked != _model.isTicked(ref)) _model.toggleNote(ref);
    } else {
      const QList<int> files = kind == EnexPickerRow::Kind::looseHeader ? _model.loose() : QList<int>{file};
      const Qt::CheckState shown = stateOf(_model.groupValue(files));
      // A click always moves the box away from the state the model gave it, so an equal state
      // means something else changed. What a press on a half-ticked group leads to is decided by
      // the model, not by the state Qt put in the box.
      if (item->checkState(nameColumn) == shown) return;
      _model.pressGroup(files);
    }
    deferRender();
  }

  // A click on a note's box arrives here as well, after itemChanged(), so ticking a note also
  // previews it. The item still exists then because the render was deferred.
  void itemClicked(QTreeWidgetItem *item, int column) {
    const std::optional<EnexNoteRef> ref = refOf(item);
    if (!ref) return;
    if (column == importColumn) {
      if (_model.busy()) return;
      // Imports this one note whatever is ticked; the dialog stays open, and the note is passed
      // along so that finishImport() can take it into account.
      startImport(_model.singleSelection(*ref), false, {*ref});
      return;
    }
    if (_model.previewed() == ref) return;
    _model.setPreviewed(*ref);
    deferRender();
  }

  // The tree has already opened or closed the group; the model can only toggle, so it is touched
  // only when it disagrees. The render afterwards adds or removes the note lines.
  void expanded(QTreeWidgetItem *item, bool open) {
    const auto kind = EnexPickerRow::Kind(item->data(nameColumn, kindRole).toInt());
    if (kind == EnexPickerRow::Kind::looseHeader && open != _model.looseExpanded()) _model.toggleLooseExpanded();
    if (kind == EnexPickerRow::Kind::notebookHeader) {
      const int file = item->data(nameColumn, fileRole).toInt();
      if (open != _model.isExpanded(file)) _model.toggleExpanded(file);
    }
    deferRender();
  }

  // The list is rebuilt after the signal that asked for it has returned: its item goes away.
  void deferRender() {
    QPointer<QDialog> alive(_dialog);
    QMetaObject::invokeMethod(_dialog, [this, alive] {
      if (alive) render();
    }, Qt::QueuedConnection);
  }

  void startImport(EnexSelection selection, bool closeOnSuccess, QList<EnexNoteRef> marks) {
    // The model may refuse to start; then nothing is drawn and the callback is not called. Once it
    // agrees, the render shows the busy state before the callback gets its turn.
    if (!_model.startImport()) return;
    render();
    runDetached(run(std::move(selection), closeOnSuccess, std::move(marks)), lcEnexPicker(),
                QStringLiteral("ENEX-import"));
  }

  QCoro::Task<> run(EnexSelection selection, bool closeOnSuccess, QList<EnexNoteRef> marks) {
    // Copied into the coroutine's frame because the Picker may be destroyed during the wait; after
    // it, this flag must be tested before any member is used.
    const std::shared_ptr<bool> open = _open;
    QPointer<QDialog> alive(_dialog);
    auto running = _onImport(std::move(selection));
    const bool imported = co_await std::move(running);
    // A dialog closed meanwhile drops the answer; the import itself has run in the caller.
    if (!*open || !alive || !alive->isVisible()) co_return;
    // Has to come before render(), which draws from the model. An import that did not succeed
    // leaves the dialog open, also when the whole selection was asked for.
    _model.finishImport(imported, marks);
    if (imported && closeOnSuccess) {
      alive->accept();
      co_return;
    }
    render();
  }

  std::shared_ptr<bool> _open = std::make_shared<bool>(true);
  QDialog *_dialog;
  const AppLocalizations &_t;
  EnexPickerModel _model;
  std::function<QCoro::Task<bool>(EnexSelection)> _onImport;
  // The widgets are made in build() and belong to their Qt parents; the Picker itself deletes only
  // the preview page.
  QLabel *_title = nullptr;
  QCheckBox *_all = nullptr;
  QToolButton *_sortTitle = nullptr;
  QToolButton *_sortModified = nullptr;
  QTreeWidget *_list = nullptr;
  QVBoxLayout *_preview = nullptr;
  ElidedLabel *_previewTitle = nullptr;
  QLabel *_previewDate = nullptr;
  QPointer<EditorPage> _page;
  // The note _page was built for; renderPreview() compares it with the model's choice.
  std::optional<EnexNoteRef> _shown;
  QPushButton *_tags = nullptr;
  QPushButton *_cancel = nullptr;
  QPushButton *_import = nullptr;
  BusyRing *_importBusy = nullptr;
};

}  // namespace detail_enex_picker_dialog

// Finishes when the dialog closes, by import or by cancel. The texts are used by reference
// throughout, so the caller must keep them alive until then; files and callback are moved into the
// Picker.
QCoro::Task<> showEnexPickerDialog(QWidget *window, const AppLocalizations &texts, QList<EnexFile> files,
                                   std::function<QCoro::Task<bool>(EnexSelection selection)> onImport,
                                   std::function<void(QWidget *dialog)> onShown) {
  // Becomes null if the dialog is deleted elsewhere, for instance along with its parent window,
  // which is why it is tested after the wait.
  QPointer<QDialog> dialog = makeWindowModalDialog(window, QStringLiteral("enexPicker"), texts.enexPickTitle());
  // The picker lives as long as the dialog: an import still running after a close finds it gone.
  auto picker = std::make_shared<detail_enex_picker_dialog::Picker>(dialog.data(), texts, std::move(files),
                                                                    std::move(onImport));
  // Shows the dialog and returns at once, so onShown gets a dialog that is already open.
  dialog->open();
  if (onShown) onShown(dialog.data());
  co_await qCoro(dialog.data(), &QDialog::finished);
  // Deletion waits for the event loop, so the Picker goes first and its destructor clears the flag
  // that run() looks at.
  if (dialog) dialog->deleteLater();
  picker.reset();
}
