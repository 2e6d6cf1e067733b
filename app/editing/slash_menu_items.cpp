/*
 * Builds the slash menu's items once, sorts them into titled groups and opens the menu at the
 * caret. openSlashMenu checks the caret's block, finds a view to open over and asks
 * buildSlashMenuGroups for the entries that the caller's hidden words leave over. Keywords tie the
 * parts together: they place an item in the list, choose its group and hide it, so changing one
 * can affect all three. The items are shared by the editors; what differs per editor is looked up
 * when an action runs, in hooks stored under the address of the editor state.
 */
#include "app/editing/slash_menu_items.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QApplication>
#include <QWidget>

#include "app/blocks/callout_block.h"
#include "app/blocks/code_block.h"
#include "app/blocks/inline_checkbox.h"
#include "app/blocks/marl_table_commands.h"
#include "app/blocks/mermaid_block.h"
#include "app/blocks/toc_block.h"
#include "app/editing/date_time_insert.h"
#include "app/editing/emoji_insert.h"
#include "app/editing/link_editor.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/l10n/localization_scope.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/selection_menu/selection_menu_icon_widget.h"
#include "engine/editor/selection_menu/selection_menu_service.h"
#include "engine/editor/selection_menu/standard_selection_menu_items.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/detached_task.h"
#include "engine/infra/log.h"
#include "engine/toolkit_ext/editor_view_widget.h"

namespace detail_slash_menu_items {

using Message = QString (AppLocalizations::*)() const;

// Returns a function instead of a string because the items are built once and kept: the text is
// looked up at each call and follows the language. `fallback` is kept as a bare pointer, so it
// must be a string literal or live as long as the item.
std::function<QString()> label(Message message, const char *fallback) {
  return [message, fallback] {
    const SlashMenuHooks &hooks = slashMenuHooks();
    return hooks.l10n ? (hooks.l10n().*message)() : QString::fromUtf8(fallback);
  };
}

// The name is captured by value, since the builder is stored in a list that outlives this call.
SelectionMenuItem::IconBuilder materialIconOf(const QString &name) {
  return [name](EditorState &, bool, const SelectionMenuStyle &, QWidget *parent) -> QWidget * {
    auto *icon = new QLabel(parent);
    icon->setFixedSize(18, 18);
    // In the ink of the row's label: the menu's style is the light one in either theme, and its
    // icon colour all but vanishes on the dark theme's menu.
    const QColor ink = parent->palette().color(QPalette::WindowText);
    // Drawn at the parent's pixel ratio, so that the 18-pixel icon stays sharp on a scaled screen.
    icon->setPixmap(materialIconPixmap(name, ink, 18, parent->devicePixelRatioF()));
    return icon;
  };
}

// The heading-4 icon: "H4" in bold, in the ink of the row's label like every icon of the menu (the
// row's fill shows the highlight; a fixed dark ink would vanish on the dark theme's menu).
class TextMenuIcon final : public QWidget {
 public:
  TextMenuIcon(QString text, QWidget *parent) : QWidget(parent), _text(std::move(text)) { setFixedSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    // Taken from the palette at each paint, so a change of theme shows at the next one.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
};

using Action = std::function<void(EditorState &state, QWidget *context)>;

// Adapts an Action to the signature the menu expects, leaving out the menu service, which the
// actions here do not need.
SelectionMenuItemPtr item(std::function<QString()> name, Action action, SelectionMenuItem::IconBuilder icon,
                          QStringList keywords) {
  return std::make_shared<SelectionMenuItem>(
      std::move(name),
      [action](EditorState &state, SelectionMenuService &, QWidget *context) { action(state, context); },
      std::move(icon), std::move(keywords));
}

// The view the caret's block is shown in, or none.
QWidget *caretBlockWidget(EditorState &state) {
  if (!state.selection()) return nullptr;
  NodePtr node = state.getNodeAtPath(state.selection()->start().path());
  BlockView *view = node ? NodeExtensions::context(*node, state) : nullptr;
  // A view can be registered without being mounted, or its widget can be gone already; these cases
  // count as no view.
  return view && view->isMounted() && view->context() ? view->context()->widget.data() : nullptr;
}

// Where the menu of the caret's block opens: the block's own view, or, before the editor's first
// frame has built that view (a note opened a moment ago), the viewport of the editor showing the
// state, which is where the block will be shown.
QWidget *slashMenuContext(EditorState &state) {
  if (QWidget *block = caretBlockWidget(state)) return block;
  // findChildren searches the whole widget tree of each window, so this is the slow path, taken
  // when the block has no view yet. An editor matches when its settings hold this very state
  // object.
  for (QWidget *top : QApplication::topLevelWidgets())
    for (TesselEditor *editor : top->findChildren<TesselEditor *>())
      if (editor->settings().editorState == &state) return editor->viewport();
  return nullptr;
}

// Runs `step` once the current frame is over, with the caret block's view (or `fallback`).
void deferred(EditorState &state, QWidget *fallback, bool withFallback,
              std::function<void(EditorState &state, QWidget *context)> step) {
  // Both pointers are weak because the editor or the view can be closed before the step runs. The
  // caret's view is looked up at that moment too, as the frame in between may have rebuilt it.
  QPointer<EditorState> guard(&state);
  QPointer<QWidget> handlerContext(fallback);
  auto run = [guard, handlerContext, withFallback, step] {
    if (!guard || guard->isDisposed()) return;
    QWidget *context = caretBlockWidget(*guard);
    if (!context && withFallback) context = handlerContext.data();
    if (context || withFallback) step(*guard, context);
  };
  if (auto *view = qobject_cast<EditorViewWidget *>(fallback)) {
    // After the frame, from the event loop: a dialog never starts inside a paint.
    view->addPostLayoutCallback([run] { QMetaObject::invokeMethod(qApp, run, Qt::QueuedConnection); });
    // Asks for a repaint, because the callback waits for a layout and without one due the step
    // could stay pending.
    view->viewport()->update();
    return;
  }
  // Without an editor view to wait for, the step goes through the event loop, so it still runs
  // after the current handler has returned.
  QMetaObject::invokeMethod(qApp, std::move(run), Qt::QueuedConnection);
}

bool editorHasBuilder(const EditorState &state, const QString &type) {
  // The bridge is null while no view is attached to the state; the type then counts as
  // unsupported.
  const EditorViewBridge *view = state.service().view;
  return view && view->blockComponentBuilder(type);
}

// A block of a type built elsewhere: through its registered inserter, else the plain block and an
// empty paragraph after the caret's block when the editor has a builder for the type.
void insertBlockOfType(EditorState &state, QWidget *context, const QString &type, const Json &data) {
  // An inserter registered for this editor takes over completely and does not receive `data`,
  // which serves the plain block below.
  const auto inserter = editorSlashHooks(state).blockInserters.value(type);
  if (inserter) {
    inserter(state, context);
    return;
  }
  if (!editorHasBuilder(state, type) || !state.selection()) return;
  NodePtr node = state.getNodeAtPath(state.selection()->start().path());
  if (!node) return;
  const Path at = node->path().next();
  Transaction transaction = state.transaction();
  // The paragraph gives the caret a line to go on typing in. With the caret's block at index 2 the
  // new block lands at 3 and the paragraph at 4, where the caret is put.
  transaction.insertNodes(at, {Node::create(type, data), paragraphNode()}, false);
  transaction.selectionAfter = Selection::collapsed(Position(at.next(), 0));
  state.apply(std::move(transaction));
}

// Replaces the whole keyword list of a standard item with search words in both languages. A key
// such as "heading 1, h1" is one single keyword, not two, and must match exactly. The group and
// hide lists rely on the new words, such as "kop 1" and "scheidingslijn".
void applyCuratedKeywords(const SelectionMenuItems &items) {
  static const QList<QPair<QString, QStringList>> curated{
      {QStringLiteral("heading 1, h1"), {QStringLiteral("kop 1"), QStringLiteral("heading 1"), QStringLiteral("h1")}},
      {QStringLiteral("heading 2, h2"), {QStringLiteral("kop 2"), QStringLiteral("heading 2"), QStringLiteral("h2")}},
      {QStringLiteral("heading 3, h3"), {QStringLiteral("kop 3"), QStringLiteral("heading 3"), QStringLiteral("h3")}},
      {QStringLiteral("text"), {QStringLiteral("tekst"), QStringLiteral("text"), QStringLiteral("alinea")}},
      {QStringLiteral("bulleted list"),
       {QStringLiteral("opsomming"), QStringLiteral("bullets"), QStringLiteral("lijst"), QStringLiteral("list")}},
      {QStringLiteral("numbered list"),
       {QStringLiteral("nummering"), QStringLiteral("genummerd"), QStringLiteral("lijst"), QStringLiteral("list")}},
      {QStringLiteral("quote"), {QStringLiteral("citaat"), QStringLiteral("quote")}},
      {QStringLiteral("horizontal rule"),
       {QStringLiteral("scheidingslijn"), QStringLiteral("lijn"), QStringLiteral("divider")}},
  };
  for (const SelectionMenuItemPtr &entry : items) {
    for (const auto &[key, keywords] : curated) {
      if (entry->keywords().contains(key)) {
        entry->setKeywords(keywords);
        // The first matching row wins; going on would test the keywords just set against the later
        // rows.
        break;
      }
    }
  }
}

// Compares whole keywords, so "list" does not find "numbered list". Gives -1 when no item has the
// keyword, and the callers then append instead of inserting.
qsizetype indexWithKeyword(const SelectionMenuItems &items, const QString &keyword) {
  for (qsizetype i = 0; i < items.size(); ++i)
    if (items.at(i)->keywords().contains(keyword)) return i;
  return -1;
}

// Starts from the engine's standard items, places the checklist and heading 4 among them and
// appends the rest. The order of this list is also the order of the items within each group.
SelectionMenuItems buildItems() {
  using M = AppLocalizations;
  auto kw = [](std::initializer_list<const char *> words) {
    QStringList list;
    for (const char *word : words) list << QString::fromUtf8(word);
    return list;
  };
  SelectionMenuItems items;
  for (const SelectionMenuItemPtr &entry : standardSelectionMenuItems()) {
    const QStringList &keywords = entry->keywords();
    // These three standard items are left out because the app adds its own checklist, table and
    // image entries below, and the menu would otherwise show them twice.
    if (keywords.contains(QStringLiteral("checkbox list")) || keywords.contains(QStringLiteral("table")) ||
        keywords.contains(QStringLiteral("image")))
      continue;
    items << entry;
  }
  auto checklist = item(
      label(&M::slashChecklist, "Checklist"), [](EditorState &s, QWidget *) { insertCheckboxAfterSelection(s); },
      [](EditorState &, bool selected, const SelectionMenuStyle &, QWidget *parent) -> QWidget * {
        return new SelectionMenuIconWidget(QStringLiteral("checkbox"), QString(), selected, parent);
      },
      kw({"checklist", "check list", "checkbox", "todo", "to-do", "taken", "taak", "vinkje", "aanvinken"}));
  // Looked up by the engine's own keyword, which works here because the curated keywords are set
  // at the end.
  const qsizetype numbered = indexWithKeyword(items, QStringLiteral("numbered list"));
  if (numbered >= 0) items.insert(numbered + 1, checklist); else items << checklist;
  auto heading4 = item([] { return QStringLiteral("H4"); },
                       [](EditorState &s, QWidget *) { insertHeadingAfterSelection(s, 4); },
                       [](EditorState &, bool, const SelectionMenuStyle &, QWidget *parent) -> QWidget * {
                         return new TextMenuIcon(QStringLiteral("H4"), parent);
                       },
                       kw({"heading 4", "h4", "kop 4"}));
  // Searched after the checklist went in, so the index is that of the list as it is now.
  const qsizetype h3 = indexWithKeyword(items, QStringLiteral("heading 3, h3"));
  if (h3 >= 0) items.insert(h3 + 1, heading4); else items << heading4;

  items << item(label(&M::slashLinkNote, "Link naar notitie"),
                [](EditorState &s, QWidget *c) {
                  deferred(s, c, true, [](EditorState &state, QWidget *) {
                    const auto insert = editorSlashHooks(state).insertNoteLink;
                    // The selection is read when the step runs, so the link goes where the caret
                    // is by then. An editor without this hook does nothing.
                    if (insert && state.selection()) insert(state, *state.selection());
                  });
                },
                materialIconOf(QStringLiteral("add_link")),
                kw({"link naar notitie", "notitie-link", "note link", "link", "verwijzing", "wiki", "backlink"}));
  items << item(label(&M::slashLinkUrl, "Link (URL)"),
                [](EditorState &s, QWidget *c) {
                  deferred(s, c, true, [](EditorState &state, QWidget *context) {
                    // The context can be null here, when the view closed before the step ran, and
                    // the link editor needs its window.
                    if (!context) return;
                    // The dialog asks for its texts later, when the block's view may have been
                    // rebuilt, so the callback holds a weak pointer instead of the widget.
                    QPointer<QWidget> view(context);
                    showExternalLinkEditor(context->window(), state,
                                           appLinkDialog([view]() -> const AppLocalizations & { return viewTexts(view.data()); }));
                  });
                },
                materialIconOf(QStringLiteral("link")),
                kw({"link", "url", "website", "hyperlink", "webadres", "externe link", "internet"}));
  items << item([] { return QStringLiteral("Emoji"); },
                [](EditorState &s, QWidget *c) {
                  deferred(s, c, true, [](EditorState &state, QWidget *context) {
                    // Choosing an emoji takes as long as the user does, so the task runs detached
                    // and the step returns at once.
                    if (context) runDetached(pickAndInsertEmoji(state, context), lcEditor(), QStringLiteral("emoji"));
                  });
                },
                materialIconOf(QStringLiteral("emoji_emotions_outlined")),
                kw({"emoji", "emoticon", "icoon", "icon", "smiley", "symbool"}));
  const Action attach = [](EditorState &s, QWidget *c) {
    deferred(s, c, true, [](EditorState &state, QWidget *) {
      // The hook is copied out before the call, so it stays valid even if the editor's hooks are
      // replaced while it runs.
      if (const auto pick = editorSlashHooks(state).pickAttachments) pick();
    });
  };
  items << item(label(&M::slashAttachment, "Bijlage"), attach, materialIconOf(QStringLiteral("attach_file")),
                kw({"bijlage", "attachment", "bestand", "file", "pdf", "document", "upload", "afbeelding bestand"}));
  // Shares "afbeelding" and "image" with the image item below, so hiding either word removes both.
  items << item(label(&M::slashPasteImage, "Afbeelding plakken"),
                [](EditorState &s, QWidget *c) {
                  deferred(s, c, true, [](EditorState &state, QWidget *) {
                    if (const auto paste = editorSlashHooks(state).pasteImage) paste();
                  });
                },
                materialIconOf(QStringLiteral("image_outlined")),
                kw({"afbeelding", "plakken", "image", "paste", "klembord", "plaatje", "foto", "screenshot"}));
  items << item(label(&M::slashCallout, "Kader"), [](EditorState &s, QWidget *) { insertCalloutAfterSelection(s); },
                materialIconOf(QStringLiteral("crop_square_outlined")),
                kw({"kader", "callout", "container", "box", "omkadering", "notitiekader"}));
  items << item(label(&M::slashToc, "Inhoudsopgave"), [](EditorState &s, QWidget *) { insertTocAfterSelection(s); },
                materialIconOf(QStringLiteral("toc")),
                kw({"inhoudsopgave", "inhoud", "toc", "table of contents", "koppen", "index", "overzicht"}));
  const Action attachImage = [](EditorState &s, QWidget *c) {
    deferred(s, c, true, [](EditorState &state, QWidget *) {
      // One copy of the hooks serves both tests. An editor without an image picker falls back to
      // its attachment picker.
      const EditorSlashHooks hooks = editorSlashHooks(state);
      if (hooks.pickImages) hooks.pickImages();
      else if (hooks.pickAttachments) hooks.pickAttachments();
    });
  };
  items << item(label(&M::slashImage, "Afbeelding"), attachImage, materialIconOf(QStringLiteral("image_outlined")),
                kw({"afbeelding", "image", "foto", "plaatje", "picture", "img"}));
  items << item(label(&M::slashTable, "Tabel"), [](EditorState &s, QWidget *) { insertMarlTableAfterSelection(s); },
                materialIconOf(QStringLiteral("table_chart_outlined")),
                kw({"tabel", "table", "rooster", "grid", "rijen", "kolommen"}));
  // Unlike the checklist, which makes a block, this puts a box at the cursor inside the text. Both
  // have the keyword "checkbox", so a hide list that means just this one has to use "vakje".
  items << item(label(&M::slashInlineCheckbox, "Vakje"),
                [](EditorState &s, QWidget *) { insertInlineCheckboxAtCursor(s); },
                materialIconOf(QStringLiteral("check_box_outlined")),
                kw({"vakje", "checkbox", "aanvinken", "selectievakje", "box", "tick"}));
  items << item(label(&M::slashMath, "Formule"),
                [](EditorState &s, QWidget *c) {
                  // The empty formula is used when the editor has no inserter of its own for this
                  // type.
                  insertBlockOfType(s, c, QStringLiteral("math"), Json{{"formula", ""}});
                },
                materialIconOf(QStringLiteral("functions")),
                kw({"formule", "formula", "latex", "wiskunde", "math", "vergelijking", "equation"}));
  items << item(label(&M::slashCodeBlock, "Codeblok"), [](EditorState &s, QWidget *) { insertCodeBlockAfterSelection(s); },
                materialIconOf(QStringLiteral("code")),
                kw({"codeblok", "code block", "code", "monospace", "pre", "snippet", "programmeer"}));
  items << item(label(&M::slashMermaid, "Diagram (Mermaid)"),
                [](EditorState &s, QWidget *) { insertMermaidAfterSelection(s); },
                materialIconOf(QStringLiteral("account_tree_outlined")),
                kw({"mermaid", "diagram", "schema", "flowchart", "stroomschema", "grafiek", "graph", "mindmap",
                    "sequence", "gantt"}));
  items << item(label(&M::slashLocation, "Locatie"),
                [](EditorState &s, QWidget *c) { insertBlockOfType(s, c, QStringLiteral("location"), nullptr); },
                materialIconOf(QStringLiteral("place_outlined")),
                kw({"locatie", "location", "plek", "plaats", "kaart", "map", "gps", "coordinaten", "coordinates",
                    "adres", "address"}));
  items << item(label(&M::slashDate, "Datum of tijd"),
                [](EditorState &s, QWidget *c) {
                  // Starts straight from the action, without waiting for the frame, and takes the
                  // current time from the editor's hook.
                  runDetached(pickAndInsertDateTime(s, c, editorSlashHooks(s).localNow), lcEditor(),
                              QStringLiteral("date or time"));
                },
                materialIconOf(QStringLiteral("event_outlined")),
                kw({"datum", "date", "tijd", "time", "vandaag", "today", "nu", "now", "timestamp", "klok"}));
  // Has to come last: it replaces "numbered list" and "heading 3, h3", the keywords by which the
  // places above are found.
  applyCuratedKeywords(items);
  return items;
}

}  // namespace detail_slash_menu_items

// One set for the whole app, handed out for writing. Labels read it at each call, so the texts can
// be connected after the items were built.
SlashMenuHooks &slashMenuHooks() {
  static SlashMenuHooks hooks;
  return hooks;
}

namespace detail_slash_menu_items {
// Keyed by address without owning the state, so the entry must be cleared through
// setEditorSlashHooks before the state goes away; a later state at the same address would find it.
QHash<const EditorState *, EditorSlashHooks> &perEditorHooks() {
  static QHash<const EditorState *, EditorSlashHooks> hooks;
  return hooks;
}
}  // namespace detail_slash_menu_items

void setEditorSlashHooks(const EditorState &state, EditorSlashHooks hooks) {
  if (!hooks.pickAttachments && !hooks.pasteImage && !hooks.insertNoteLink && hooks.blockInserters.isEmpty()) {
    detail_slash_menu_items::perEditorHooks().remove(&state);
  } else {
    detail_slash_menu_items::perEditorHooks().insert(&state, std::move(hooks));
  }
}

// Gives a copy, and for an editor that set nothing a set of empty hooks, so callers test each hook
// before calling it.
EditorSlashHooks editorSlashHooks(const EditorState &state) {
  return detail_slash_menu_items::perEditorHooks().value(&state);
}

// One shared keyword is enough to hide an item, and it must match exactly. "afbeelding" drops the
// image item and the paste item but not the attachment, whose keyword is "afbeelding bestand";
// "bijlage" takes care of that one.
const QStringList &slashHiddenInTableCell() {
  static const QStringList hidden{
      QStringLiteral("tabel"),          QStringLiteral("table"),       QStringLiteral("kader"),
      QStringLiteral("callout"),        QStringLiteral("bijlage"),     QStringLiteral("attachment"),
      QStringLiteral("afbeelding"),     QStringLiteral("image"),       QStringLiteral("formule"),
      QStringLiteral("math"),           QStringLiteral("latex"),       QStringLiteral("scheidingslijn"),
      QStringLiteral("divider"),        QStringLiteral("horizontal rule"), QStringLiteral("rekenblad"),
      QStringLiteral("spreadsheet"),    QStringLiteral("bord"),        QStringLiteral("board"),
      QStringLiteral("plakken"),        QStringLiteral("inhoudsopgave"), QStringLiteral("toc"),
      QStringLiteral("table of contents")};
  return hidden;
}

// The words left out matter as much as those listed. "checkbox" is missing, as it would hide the
// checklist along with the inline box, and so is "link", which would take the URL link along with
// the note link.
const QStringList &slashHiddenInMarkdown() {
  static const QStringList hidden = [] {
    QStringList list;
    for (const char *word : {"kader", "callout", "container", "box", "omkadering", "notitiekader", "bijlage",
                             "attachment", "bestand", "file", "pdf", "document", "upload", "afbeelding", "image", "foto",
                             "plaatje", "picture", "img", "plakken", "paste", "klembord", "screenshot", "rekenblad",
                             "spreadsheet", "bord", "board", "tabel", "table", "rooster", "grid", "notitie-link",
                             "note link", "backlink", "wiki", "verwijzing", "vakje", "selectievakje", "tick",
                             "inhoudsopgave", "toc", "table of contents"})
      list << QString::fromUtf8(word);
    return list;
  }();
  return hidden;
}

// Built at the first call and then shared, so the items must hold nothing that belongs to one
// editor.
const SelectionMenuItems &buildSlashMenuItems() {
  static const SelectionMenuItems items = detail_slash_menu_items::buildItems();
  return items;
}

// Puts each visible item in the first group that shares a word with it. Heading 4 goes to the text
// group through "kop 4"; the date item matches no group and ends in the last one.
QList<SlashGroup> buildSlashMenuGroups(const QStringList &hidden) {
  using M = AppLocalizations;
  using detail_slash_menu_items::label;
  struct Group {
    std::function<QString()> title;
    // Compared with lower-case words, so an entry with a capital would not match.
    QSet<QString> keywords;
    SelectionMenuItems items;
  };
  QList<Group> groups{
      {label(&M::slashGroupText, "Tekst"),
       {QStringLiteral("tekst"), QStringLiteral("kop 1"), QStringLiteral("kop 2"), QStringLiteral("kop 3"),
        QStringLiteral("kop 4"), QStringLiteral("citaat")},
       {}},
      {label(&M::slashGroupLists, "Lijsten"),
       {QStringLiteral("opsomming"), QStringLiteral("nummering"), QStringLiteral("checklist"), QStringLiteral("vakje")},
       {}},
      {label(&M::slashGroupInsert, "Invoegen"),
       {QStringLiteral("kader"), QStringLiteral("inhoudsopgave"), QStringLiteral("tabel"),
        QStringLiteral("scheidingslijn")},
       {}},
      {label(&M::slashGroupMedia, "Media"),
       {QStringLiteral("bijlage"), QStringLiteral("afbeelding"), QStringLiteral("plakken")},
       {}},
      {label(&M::slashGroupCode, "Code en formules"),
       {QStringLiteral("formule"), QStringLiteral("codeblok"), QStringLiteral("code block"), QStringLiteral("mermaid")},
       {}},
      {label(&M::slashGroupOther, "Overig"), {}, {}},
  };
  for (const SelectionMenuItemPtr &entry : buildSlashMenuItems()) {
    bool hide = false;
    // The hidden words are compared with the keywords as they are written, and the item's name
    // plays no part.
    for (const QString &keyword : entry->keywords()) hide = hide || hidden.contains(keyword);
    if (hide) continue;
    QStringList words;
    for (const QString &keyword : entry->keywords()) words << keyword.toLower();
    words << entry->name().toLower();
    // The last group has no keywords and is the default, so it must stay last. The loop below
    // leaves it out and stops as soon as another group is chosen.
    qsizetype target = groups.size() - 1;
    for (qsizetype g = 0; g + 1 < groups.size() && target == groups.size() - 1; ++g)
      for (const QString &word : words)
        if (groups.at(g).keywords.contains(word)) {
          target = g;
          break;
        }
    groups[target].items << entry;
  }
  QList<SlashGroup> out;
  // A group whose items were all hidden is left out, so no title stands above nothing.
  for (const Group &group : groups)
    if (!group.items.isEmpty()) out << SlashGroup{group.title, group.items};
  return out;
}

// Answers false when no menu can open: without a plain caret, in a block type that is not listed,
// such as a code block, or with no view to show it over. Otherwise the answer comes from
// showSlashMenu.
QCoro::Task<bool> openSlashMenu(EditorState &state, QStringList hidden) {
  // A reference into the state, so it is used before the wait and not after it, when the selection
  // may have changed.
  const std::optional<Selection> &selection = state.selection();
  if (!selection || !selection->isCollapsed()) co_return false;
  NodePtr node = state.getNodeAtPath(selection->end().path());
  static const QStringList types{QStringLiteral("paragraph"),     QStringLiteral("heading"),
                                 QStringLiteral("todo_list"),     QStringLiteral("bulleted_list"),
                                 QStringLiteral("numbered_list"), QStringLiteral("quote"),
                                 QStringLiteral("callout"),       QStringLiteral("marl_table_cell"),
                                 QStringLiteral("marl_table")};
  if (!node || !types.contains(node->type())) co_return false;
  QWidget *context = detail_slash_menu_items::slashMenuContext(state);
  if (!context) co_return false;
  co_return co_await showSlashMenu(context, state, buildSlashMenuGroups(hidden));
}

void insertEmojiAtCursor(EditorState &state, const QString &emoji) {
  if (!state.selection()) return;
  if (!state.selection()->isCollapsed()) SelectionTransform::deleteSelection(state, state.selection()->normalized());
  // Deleting the range may leave no selection, and then there is no place for the emoji.
  if (!state.selection()) return;
  TextTransforms::insertTextAtPosition(state, emoji);
}
