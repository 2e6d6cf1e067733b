/*
 * Builds the slash-menu entries that insert the application's blocks. Four entries are written out
 * here with their own glyph, keywords and insert function; the others follow from the table of
 * richBlockInserts(), in that table's order. Names are handed over as functions instead of
 * finished strings, so the text is looked up when a name is asked for. The items hold their own
 * copies of the label source and the insert function.
 */
#include "app/blocks/app_slash_items.h"

#include <QWidget>

#include "app/blocks/callout_block.h"
#include "app/blocks/code_block.h"
#include "app/blocks/inline_checkbox.h"
#include "app/blocks/rich_block_types.h"
#include "app/blocks/toc_block.h"
#include "app/l10n/app_localizations.h"
#include "engine/editor/selection_menu/selection_menu_icon_widget.h"

namespace detail_app_slash_items {

// Adapts an insert that needs only the editor state to the menu's handler signature; the menu
// service and the widget are dropped, so an action passed here has no window to put a dialog over.
SelectionMenuItemPtr item(std::function<QString()> name, std::function<void(EditorState &)> action, const QString &glyph,
                          QStringList keywords) {
  return std::make_shared<SelectionMenuItem>(
      std::move(name), [action](EditorState &state, SelectionMenuService &, QWidget *) { action(state); },
      [glyph](EditorState &, bool isSelected, const SelectionMenuStyle &, QWidget *parent) -> QWidget * {
        return new SelectionMenuIconWidget(QString(), glyph, isSelected, parent);
      },
      std::move(keywords));
}

}  // namespace detail_app_slash_items

SelectionMenuItems appBlockSlashItems(std::function<const AppLocalizations &()> l10n) {
  using detail_app_slash_items::item;
  // An empty l10n gives the fallback, decoded as UTF-8. The fallback is captured as a bare
  // pointer, so it must outlive the items, as a string literal does.
  const auto text = [l10n](QString (AppLocalizations::*message)() const, const char *fallback) {
    return [l10n, message, fallback] { return l10n ? (l10n().*message)() : QString::fromUtf8(fallback); };
  };
  SelectionMenuItems items{
      item(text(&AppLocalizations::slashCallout, "Kader"), insertCalloutAfterSelection, QStringLiteral("\u25A2"),
           {QStringLiteral("kader"), QStringLiteral("callout"), QStringLiteral("container"), QStringLiteral("box"),
            QStringLiteral("omkadering"), QStringLiteral("notitiekader")}),
      item(text(&AppLocalizations::slashToc, "Inhoudsopgave"), insertTocAfterSelection, QStringLiteral("\u2630"),
           {QStringLiteral("inhoudsopgave"), QStringLiteral("inhoud"), QStringLiteral("toc"),
            QStringLiteral("table of contents"), QStringLiteral("koppen"), QStringLiteral("index"),
            QStringLiteral("overzicht")}),
      item(text(&AppLocalizations::slashInlineCheckbox, "Vakje"), insertInlineCheckboxAtCursor, QStringLiteral("\u2610"),
           {QStringLiteral("vakje"), QStringLiteral("checkbox"), QStringLiteral("aanvinken"),
            QStringLiteral("selectievakje"), QStringLiteral("box"), QStringLiteral("tick")}),
      item(text(&AppLocalizations::slashCodeBlock, "Codeblok"), insertCodeBlockAfterSelection, QStringLiteral("{ }"),
           {QStringLiteral("codeblok"), QStringLiteral("code block"), QStringLiteral("code"), QStringLiteral("monospace"),
            QStringLiteral("pre"), QStringLiteral("snippet"), QStringLiteral("programmeer")}),
  };
  // These entries bypass item(), because their inserts also want a window.
  for (const RichBlockInsert &entry : richBlockInserts()) {
    items << std::make_shared<SelectionMenuItem>(
        text(entry.label, entry.fallbackLabel),
        [insert = entry.insert](EditorState &state, SelectionMenuService &, QWidget *context) {
          // The menu may be a popup of its own that closes now: dialogs go over the main window.
          QWidget *window = context ? context->window() : nullptr;
          while (window && window->parentWidget()) window = window->parentWidget()->window();
          insert(state, window);
        },
        [glyph = QString::fromUtf8(entry.icon)](EditorState &, bool isSelected, const SelectionMenuStyle &, QWidget *parent) -> QWidget * {
          return new SelectionMenuIconWidget(QString(), glyph, isSelected, parent);
        },
        entry.keywords);
  }
  return items;
}
