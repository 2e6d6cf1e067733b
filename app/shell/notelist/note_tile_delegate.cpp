/*
 * Paints the rows of the note list and answers for their heights and tooltips. `paint` sends each
 * row to one of three painters, for search results, folders and notes, and `sizeHint` makes the
 * same distinction, so the two have to agree. A note's geometry is worked out in `layoutNote`,
 * which both `paintNote` and `helpEvent` call, so a tooltip appears exactly where its badge was
 * drawn. Texts and the date format come in through `setTexts`, and tinted icons are kept in a
 * cache between paints.
 */
#include "app/shell/notelist/note_tile_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include "app/data/note_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/theme/material_icons.h"

namespace detail_note_tile_delegate {

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

// Up to `maxLines` lines of `raw` in `width`, the last one cut with an ellipsis.
QStringList wrappedLines(const QString &raw, const QFont &font, int width, int maxLines) {
  // A snippet runs on across the note's paragraphs: a line break inside one drawn line would
  // paint two lines on top of each other.
  const QString text = raw.simplified();
  const QFontMetrics fm(font);
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList lines;
  for (int line = 0; line < maxLines; ++line) {
    QTextLine l = layout.createLine();
    if (!l.isValid()) break;
    l.setLineWidth(width);
    // The last permitted line takes all the text that is left, not just its own part, so the
    // ellipsis appears exactly when something does not fit. With 2 lines and a text that wraps
    // into 3, the second line is built from the second and third together.
    const bool last = line == maxLines - 1;
    lines << (last ? fm.elidedText(text.mid(l.textStart()).simplified(), Qt::ElideRight, width)
                   : text.mid(l.textStart(), l.textLength()).trimmed());
    // A text that ends early gives fewer lines than `maxLines`; `layoutNote` counts the returned
    // lines to place the date.
    if (last || l.textStart() + l.textLength() >= text.size()) break;
  }
  layout.endLayout();
  return lines;
}

// Measuring and painting both take their fonts from these helpers. A font changed in only one of
// the two places would no longer fit its rectangle.
QFont titleFont(const QStyleOptionViewItem &option) {
  QFont title = option.font;
  title.setWeight(QFont::DemiBold);
  return title;
}

QFont smallFont(const QStyleOptionViewItem &option) {
  QFont small = option.font;
  // `pixelSize()` is -1 for a font set in points, and 12 is used then. Otherwise it is 2 less but
  // at least 10: 14 gives 12, and 11 gives 10.
  small.setPixelSize(std::max(10, option.font.pixelSize() > 0 ? option.font.pixelSize() - 2 : 12));
  return small;
}

QFont badgeFont(const QStyleOptionViewItem &option) {
  QFont badge = smallFont(option);
  badge.setPixelSize(10);
  badge.setBold(true);
  return badge;
}

}  // namespace detail_note_tile_delegate

// Starts with an English date format so that `_dates` is never null, even before `setTexts` is
// first called.
NoteTileDelegate::NoteTileDelegate(const NoteListModel &model, QObject *parent)
    : QStyledItemDelegate(parent), _model(model), _dates(std::make_unique<NoteDateFormat>(QStringLiteral("en"))) {}

NoteTileDelegate::~NoteTileDelegate() = default;

// Only stores the texts and asks for no repaint; that is left to the caller. The date format is
// built anew only when the language differs.
void NoteTileDelegate::setTexts(const QString &modifiedPrefixFormat, const QString &workspaceBadge,
                                const QString &localeName) {
  _modifiedFormat = modifiedPrefixFormat;
  _workspaceBadge = workspaceBadge;
  if (_dates->localeName() != localeName) _dates = std::make_unique<NoteDateFormat>(localeName);
}

QPixmap NoteTileDelegate::icon(const QString &name, const QColor &color, int size, qreal dpr) const {
  // Everything that changes the pixels is part of the key, including the colour's alpha and the
  // screen's pixel ratio. After a change of palette the icons simply get new entries, and the old
  // ones stay in the cache.
  const QString key = name + QLatin1Char('/') + color.name(QColor::HexArgb) + QLatin1Char('/') + QString::number(size) +
                      QLatin1Char('/') + QString::number(dpr);
  auto it = _icons.find(key);
  if (it == _icons.end()) it = _icons.insert(key, materialIconPixmap(name, color, size, dpr));
  // Returned by value, which is cheap as `QPixmap` shares its data, and the copy stays good when
  // the hash grows.
  return *it;
}

// Works from the record alone and wraps no text, so asking for many rows stays cheap. Any note
// with a visible snippet gets the three-line height, even if the snippet turns out to fill one
// line.
QSize NoteTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
  if (_model.searching()) return {200, searchRowHeight};
  const int row = index.row();
  // The divider adds one pixel, which `layoutNote` takes off again at the top. Folder rows return
  // nothing for this role, so they have none.
  const int divider = index.data(NoteListModel::DividerAboveRole).toBool() ? 1 : 0;
  if (_model.folderAt(row)) return {200, folderRowHeight};
  const NoteMeta *n = _model.noteAt(row);
  const bool snippet = n && !n->locked && !n->snippet.isEmpty();
  return {200, (snippet ? threeLineHeight : twoLineHeight) + divider};
}

void NoteTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  // The row painters change pen, brush and font freely; saving and restoring here keeps that from
  // reaching the next row.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (_model.searching())
    paintSearchRow(p, option, index);
  else if (_model.folderAt(index.row()))
    paintFolder(p, option, index);
  else
    paintNote(p, option, index);
  p->restore();
}

void NoteTileDelegate::paintFolder(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const Folder &f = *_model.folderAt(index.row());
  const QPalette &pal = option.palette;
  // Icons are made for the device's pixel ratio, so that they stay sharp on dense screens.
  const qreal dpr = p->device()->devicePixelRatioF();
  const QRect r = option.rect;
  if (option.state & QStyle::State_MouseOver) p->fillRect(r, detail_note_tile_delegate::withAlpha(pal.color(QPalette::WindowText), 0.07));
  const bool workspace = index.data(NoteListModel::WorkspaceRole).toBool();
  const QColor ink = pal.color(QPalette::WindowText);
  const QColor muted = pal.color(QPalette::PlaceholderText);
  p->drawPixmap(r.left() + 16, r.center().y() - 10,
                icon(workspace ? QStringLiteral("smart_toy") : QStringLiteral("folder_outlined"),
                     workspace ? pal.color(QPalette::Highlight) : muted, 20, dpr));
  // `right` moves left past each icon and a gap of 4. In a row from 0 to 299 it starts at 287, is
  // 265 after the chevron and 245 after a lock; the name then gets 193 pixels from 48 on, ending 4
  // short of the lock's gap.
  int right = r.right() - 12;
  p->drawPixmap(right - 18, r.center().y() - 9, icon(QStringLiteral("chevron_right"), muted, 18, dpr));
  right -= 22;
  if (f.locked) {
    p->drawPixmap(right - 16, r.center().y() - 8, icon(QStringLiteral("lock_outline"), muted, 16, dpr));
    right -= 20;
  }
  QFont font = option.font;
  font.setWeight(QFont::DemiBold);
  p->setFont(font);
  p->setPen(ink);
  const QRect text(r.left() + 48, r.top(), right - r.left() - 52, r.height());
  p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(f.name, Qt::ElideRight, text.width()));
}

NoteTileDelegate::NoteLayout NoteTileDelegate::layoutNote(const QStyleOptionViewItem &option,
                                                          const QModelIndex &index) const {
  using namespace detail_note_tile_delegate;
  // The row must hold a note, as the pointer is not checked: `paint` sends folder rows elsewhere
  // and `helpEvent` tests `noteAt` first.
  const NoteMeta &n = *_model.noteAt(index.row());
  NoteLayout layout;
  layout.tile = option.rect;
  // `setTop` keeps the bottom edge, so the tile gets one pixel shorter and the divider's line
  // stays outside it.
  if (index.data(NoteListModel::DividerAboveRole).toBool()) layout.tile.setTop(layout.tile.top() + 1);
  const QRect &r = layout.tile;
  // 12 is the tile's margin and 28 the column for the check mark or lock. The column is kept when
  // there is neither, so all titles start at the same place.
  layout.textLeft = r.left() + 12 + 28;
  layout.textWidth = r.right() - menuButtonWidth - 4 - layout.textLeft;
  const int width = layout.textWidth;
  layout.titleTop = r.top() + 10;
  int y = layout.titleTop + QFontMetrics(titleFont(option)).height() + 2;
  const QFont small = smallFont(option);
  const QFontMetrics sfm(small);
  layout.snippetTop = y;
  // The same test as in `sizeHint`; if they differed, the text would no longer match the row's
  // height. A locked note never shows its snippet.
  if (!n.locked && !n.snippet.isEmpty()) {
    layout.snippet = wrappedLines(n.snippet, small, width, 2);
    y += sfm.height() * int(layout.snippet.size()) + 2;
  }
  layout.date = _modifiedFormat.arg(_dates->format(n.updatedAt));
  // Only as wide as the text, up to the text column, so that the badges follow the date directly.
  layout.dateRect = QRect(layout.textLeft, y, std::min(width, sfm.horizontalAdvance(layout.date)), sfm.height());
  // `right()` is the last pixel inside a `QRect`, so 1 is added before the gap of 6. A date at 40
  // with a width of 100 ends at 139, the first badge starts at 146 and the next one at 172.
  int x = layout.dateRect.right() + 1 + 6;
  if (n.hasAttachments) {
    layout.attachmentBadge = QRect(x, y, 20, sfm.height());
    x += 26;
  }
  // The 20 extra pixels are 17 for the small icon and its margins and 3 at the end; `paintNote`
  // places the label by the same numbers.
  if (n.aiTouchedAt) layout.aiBadge = QRect(x, y, 20 + QFontMetrics(badgeFont(option)).horizontalAdvance(_workspaceBadge), sfm.height());
  return layout;
}

void NoteTileDelegate::paintNote(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const NoteMeta &n = *_model.noteAt(index.row());
  const NoteLayout layout = layoutNote(option, index);
  const QPalette &pal = option.palette;
  const qreal dpr = p->device()->devicePixelRatioF();
  const QRect r = layout.tile;
  const QColor ink = pal.color(QPalette::WindowText);
  const QColor muted = pal.color(QPalette::PlaceholderText);
  const QColor primary = pal.color(QPalette::Highlight);
  // Drawn at the top of `option.rect`, the one line the tile leaves out, so the backgrounds below
  // never cover it.
  if (index.data(NoteListModel::DividerAboveRole).toBool())
    p->fillRect(QRect(r.left(), option.rect.top(), r.width(), 1), pal.color(QPalette::Mid));
  const bool multi = index.data(NoteListModel::SelectedRole).toBool();
  const bool active = index.data(NoteListModel::ActiveRole).toBool();
  // The model reports a note as active only while nothing is selected, so these two looks do not
  // meet.
  if (active)
    p->fillRect(r, pal.color(QPalette::Button));
  else if (multi)
    p->fillRect(r, detail_note_tile_delegate::withAlpha(primary, 0.06));
  else if (option.state & QStyle::State_MouseOver)
    p->fillRect(r, detail_note_tile_delegate::withAlpha(ink, 0.05));

  const int left = r.left() + 12;
  // In a selection the check mark takes the place of the lock, since both use the same column.
  if (multi)
    p->drawPixmap(left + 2, r.top() + 12, icon(QStringLiteral("check_circle"), primary, 20, dpr));
  else if (n.locked)
    p->drawPixmap(left + 3, r.top() + 13, icon(QStringLiteral("lock_outline"), muted, 18, dpr));
  const int width = layout.textWidth;

  const QFont title = detail_note_tile_delegate::titleFont(option);
  const QFontMetrics tfm(title);
  p->setFont(title);
  p->setPen(active ? primary : ink);
  // The title is read through the model and not from the note, because the model puts in the text
  // for untitled notes.
  p->drawText(QRect(layout.textLeft, layout.titleTop, width, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              tfm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));

  const QFont small = detail_note_tile_delegate::smallFont(option);
  const QFontMetrics sfm(small);
  p->setFont(small);
  p->setPen(muted);
  for (int i = 0; i < layout.snippet.size(); ++i)
    p->drawText(QRect(layout.textLeft, layout.snippetTop + i * sfm.height(), width, sfm.height()),
                Qt::AlignLeft | Qt::AlignVCenter, layout.snippet[i]);
  p->drawText(layout.dateRect, Qt::AlignLeft | Qt::AlignVCenter, sfm.elidedText(layout.date, Qt::ElideRight, width));
  // Lightness runs from 0 to 255; a window colour in the lower half counts as dark and gets the
  // brighter accent.
  const bool dark = pal.color(QPalette::Window).lightness() < 128;
  // A badge that `layoutNote` did not set is an empty rectangle, and that is the only sign that it
  // is absent.
  if (!layout.attachmentBadge.isEmpty()) {
    const QColor accent = dark ? QColor(0xFFF0B429) : QColor(0xFFB26A00);
    const QRect &box = layout.attachmentBadge;
    p->setPen(Qt::NoPen);
    p->setBrush(detail_note_tile_delegate::withAlpha(accent, 0.14));
    p->drawRoundedRect(box, 6, 6);
    p->drawPixmap(box.center().x() - 6, box.center().y() - 6, icon(QStringLiteral("attach_file"), accent, 12, dpr));
  }
  if (!layout.aiBadge.isEmpty()) {
    const QRect &box = layout.aiBadge;
    p->setPen(Qt::NoPen);
    p->setBrush(detail_note_tile_delegate::withAlpha(primary, 0.14));
    p->drawRoundedRect(box, 6, 6);
    p->drawPixmap(box.left() + 4, box.center().y() - 5, icon(QStringLiteral("smart_toy"), primary, 11, dpr));
    p->setFont(detail_note_tile_delegate::badgeFont(option));
    p->setPen(primary);
    p->drawText(QRect(box.left() + 17, box.top(), box.width() - 20, box.height()), Qt::AlignVCenter, _workspaceBadge);
  }
  // The button is only painted. Clicks on it are recognised in `NoteListView::rowClicked` from
  // `menuButtonWidth`, so the icon must stay within that width.
  p->drawPixmap(r.right() - menuButtonWidth + 7, r.top() + 13, icon(QStringLiteral("more_vert"), muted, 18, dpr));
}

bool NoteTileDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) {
  if (event->type() == QEvent::ToolTip && view && !_model.searching() && _model.noteAt(index.row())) {
    // Worked out again from the rectangle the view passes, which is in viewport coordinates like
    // the event's position.
    const NoteLayout layout = layoutNote(option, index);
    const AppLocalizations &texts = viewTexts(view);
    for (const auto &[badge, tip] : {std::pair{layout.attachmentBadge, texts.attachmentBadgeTooltip()},
                                     std::pair{layout.aiBadge, texts.aiTouchedTooltip()}}) {
      if (badge.isEmpty() || !badge.contains(event->pos())) continue;
      // With the badge given as its area, Qt hides the tip once the pointer leaves the badge.
      QToolTip::showText(event->globalPos(), tip, view->viewport(), badge);
      return true;
    }
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void NoteTileDelegate::paintSearchRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const Folder *folder = _model.folderAt(index.row());
  const NoteMeta *note = folder ? nullptr : _model.noteAt(index.row());
  // A row that holds neither a folder nor a note is left blank.
  if (!folder && !note) return;
  const QPalette &pal = option.palette;
  const qreal dpr = p->device()->devicePixelRatioF();
  const QRect r = option.rect;
  const QColor ink = pal.color(QPalette::WindowText);
  if (option.state & QStyle::State_MouseOver) p->fillRect(r, detail_note_tile_delegate::withAlpha(ink, 0.05));
  // Only notes are tinted here; the model answers false for a found folder as well.
  const bool workspace = note && index.data(NoteListModel::WorkspaceRole).toBool();
  const QColor tint = workspace ? QColor(0xFFFF4D4F) : pal.color(QPalette::PlaceholderText);
  p->drawPixmap(r.left() + 16, r.center().y() - 10,
                icon(folder ? QStringLiteral("folder_outlined") : QStringLiteral("description_outlined"), tint, 20, dpr));
  p->setFont(option.font);
  p->setPen(ink);
  // The 60 pixels are the 48 before the text and a margin of 12 at the right.
  const QRect text(r.left() + 48, r.top(), r.width() - 60, r.height());
  const QString label = index.data(Qt::DisplayRole).toString();
  p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
              QFontMetrics(option.font).elidedText(label, Qt::ElideRight, text.width()));
}
