/*
 * Turns two constant tables, one of section headings and one of tips, into the rows of the tips
 * page. `_sectionsFor` resolves both tables against a message table into plain strings, and `fill`
 * walks the result and adds a heading, a thin rule and the tip rows for each section to the
 * column. The tables hold pointers to AppLocalizations methods instead of text, so the same rows
 * serve whichever language object is passed in. A tip is tied to its section by a bare index, so
 * the two tables must be changed together.
 */
#include "app/account/tips_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"

namespace detail_tips_screen {

using Text = QString (AppLocalizations::*)() const;

// `section` is the zero-based position in `sections`. It is used as a list index without a check,
// so it must stay below the number of rows in that table.
struct TipRow {
  int section;
  const char *icon;
  Text title;
  Text body;
};

struct SectionRow {
  const char *icon;
  Text heading;
};

// The order here is the display order and also fixes the indices the tips use: "checklist" is 0
// and "star_outline" is 5. A row inserted before the end shifts the later ones, and the tips that
// point at them must be renumbered.
const SectionRow sections[] = {
    {"checklist", &AppLocalizations::tipsSecTasks},     {"dashboard_outlined", &AppLocalizations::tipsSecBlocks},
    {"text_format", &AppLocalizations::tipsSecFormat},  {"table_chart_outlined", &AppLocalizations::tipsSecTables},
    {"explore_outlined", &AppLocalizations::tipsSecNav},         {"star_outline", &AppLocalizations::tipsSecMore},
};

// Tips of one section show in the order they stand here. Grouping by section is for the reader:
// each tip is appended to its own section's list, so mixed rows would give the same page.
const TipRow tips[] = {
    {0, "checklist_rtl", &AppLocalizations::tipChildrenT, &AppLocalizations::tipChildrenB},
    {0, "vertical_align_bottom", &AppLocalizations::tipSinkT, &AppLocalizations::tipSinkB},
    {0, "cleaning_services_outlined", &AppLocalizations::tipCleanT, &AppLocalizations::tipCleanB},
    {0, "restart_alt", &AppLocalizations::tipResetT, &AppLocalizations::tipResetB},
    {1, "swap_vert", &AppLocalizations::tipMoveT, &AppLocalizations::tipMoveB},
    {1, "format_indent_increase", &AppLocalizations::tipIndentT, &AppLocalizations::tipIndentB},
    {1, "add_box_outlined", &AppLocalizations::tipSlashT, &AppLocalizations::tipSlashB},
    {1, "unfold_less", &AppLocalizations::tipCollapseT, &AppLocalizations::tipCollapseB},
    {2, "border_color_outlined", &AppLocalizations::tipMarkT, &AppLocalizations::tipMarkB},
    {2, "palette_outlined", &AppLocalizations::tipMarkStyleT, &AppLocalizations::tipMarkStyleB},
    {3, "call_merge", &AppLocalizations::tipMergeT, &AppLocalizations::tipMergeB},
    {3, "format_color_fill", &AppLocalizations::tipCellColorT, &AppLocalizations::tipCellColorB},
    {3, "table_rows_outlined", &AppLocalizations::tipRowsColsT, &AppLocalizations::tipRowsColsB},
    {4, "search", &AppLocalizations::tipSearchT, &AppLocalizations::tipSearchB},
    {4, "find_replace", &AppLocalizations::tipReplaceT, &AppLocalizations::tipReplaceB},
    {4, "toc", &AppLocalizations::tipOutlineT, &AppLocalizations::tipOutlineB},
    {4, "account_tree_outlined", &AppLocalizations::tipBreadcrumbT, &AppLocalizations::tipBreadcrumbB},
    {4, "push_pin_outlined", &AppLocalizations::tipShortcutT, &AppLocalizations::tipShortcutB},
    {4, "folder_open_outlined", &AppLocalizations::tipFolderDblT, &AppLocalizations::tipFolderDblB},
    {4, "unfold_more", &AppLocalizations::tipFoldersAllT, &AppLocalizations::tipFoldersAllB},
    {4, "center_focus_strong_outlined", &AppLocalizations::tipFocusT, &AppLocalizations::tipFocusB},
    {5, "tab_outlined", &AppLocalizations::tipTabsT, &AppLocalizations::tipTabsB},
    {5, "push_pin", &AppLocalizations::tipTabPinT, &AppLocalizations::tipTabPinB},
    {5, "tab_unselected", &AppLocalizations::tipTabCloseT, &AppLocalizations::tipTabCloseB},
    {5, "filter_9_plus_outlined", &AppLocalizations::tipTabMaxT, &AppLocalizations::tipTabMaxB},
    {5, "open_in_new", &AppLocalizations::tipFileTabT, &AppLocalizations::tipFileTabB},
    {5, "link", &AppLocalizations::tipNoteLinksT, &AppLocalizations::tipNoteLinksB},
    {5, "pin_outlined", &AppLocalizations::tipLockT, &AppLocalizations::tipLockB},
    {5, "lock_outline", &AppLocalizations::tipVaultT, &AppLocalizations::tipVaultB},
    {5, "smart_toy_outlined", &AppLocalizations::tipAiT, &AppLocalizations::tipAiB},
};

// The label is made without a parent; it gets one when the layout it is added to belongs to a
// widget.
QLabel *iconLabel(const QString &icon, const QColor &color) {
  auto *label = new QLabel;
  label->setPixmap(materialIconPixmap(icon, color, 20));
  label->setAlignment(Qt::AlignTop);
  return label;
}

}  // namespace detail_tips_screen

// The first loop creates the sections with empty tip lists, because the second one indexes into
// them. The "call_merge" tip, for example, has section 3 and lands in `out[3]`, the
// "table_chart_outlined" section.
QList<_TipSection> _sectionsFor(const AppLocalizations &t) {
  using namespace detail_tips_screen;
  QList<_TipSection> out;
  for (const SectionRow &s : sections) out << _TipSection{QString::fromLatin1(s.icon), (t.*s.heading)(), {}};
  for (const TipRow &tip : tips)
    out[tip.section].tips << _Tip{QString::fromLatin1(tip.icon), (t.*tip.title)(), (t.*tip.body)()};
  return out;
}

TipsScreen::TipsScreen(QWidget *parent) : HelpPage(560, parent) {
  setObjectName(QStringLiteral("tipsScreen"));
  // `fill` is virtual, and a call made while the base constructor runs would not reach the
  // override here. In this body it does.
  rebuild();
}

// Colours are read while the page is filled and end up fixed in pixmaps and style sheets, so
// widgets already built do not follow a later change of accent or muted colour.
void TipsScreen::fill(QVBoxLayout *column, const AppLocalizations &t) {
  using detail_tips_screen::iconLabel;
  addTitle(column, t.tipsTitle());
  addText(column, t.tipsIntro());
  // The list is a temporary that lives until the loop ends, so the references to sections and tips
  // stay valid inside it.
  for (const _TipSection &section : _sectionsFor(t)) {
    column->addSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(iconLabel(section.icon, accent()));
    auto *heading = new QLabel(section.heading);
    // Copying the label's own font and changing just the weight keeps its family and size.
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    head->addWidget(heading, 1);
    column->addLayout(head);
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(accent().name()));
    column->addWidget(line);
    for (const _Tip &tip : section.tips) {
      auto *row = new QHBoxLayout;
      // Top alignment keeps the icon beside the title when the body wraps over several lines.
      row->addWidget(iconLabel(tip.icon, accent()), 0, Qt::AlignTop);
      auto *texts = new QVBoxLayout;
      texts->setSpacing(2);
      auto *title = new QLabel(tip.title);
      QFont semi = title->font();
      semi.setWeight(QFont::DemiBold);
      title->setFont(semi);
      title->setWordWrap(true);
      texts->addWidget(title);
      // Rich text only for its line height: the body itself is escaped and reads as typed.
      auto *body = new QLabel(QStringLiteral("<p style=\"margin:0; line-height:115%\">%1</p>").arg(tip.body.toHtmlEscaped()));
      body->setObjectName(QStringLiteral("tipBody"));
      body->setWordWrap(true);
      // Set outright so that the paragraph markup does not depend on QLabel's own guess whether a
      // text is rich.
      body->setTextFormat(Qt::RichText);
      body->setStyleSheet(QStringLiteral("color: %1;").arg(muted().name()));
      texts->addWidget(body);
      row->addLayout(texts, 1);
      column->addLayout(row);
    }
  }
}
