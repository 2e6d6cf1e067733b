#include "app/shell/notelist/note_tile_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "app/data/note_date_format.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/theme/material_icons.h"

namespace detail_note_tile_delegate {

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

// Up to `maxLines` lines of `text` in `rect`, the last one cut with an ellipsis; the lines drawn.
int drawWrapped(QPainter *p, const QRect &rect, const QString &raw, int maxLines) {
  // A snippet runs on across the note's paragraphs: a line break inside one drawn line would
  // paint two lines on top of each other.
  const QString text = raw.simplified();
  const QFontMetrics fm(p->font());
  QTextLayout layout(text, p->font());
  layout.beginLayout();
  int y = rect.top();
  int drawn = 0;
  for (int line = 0; line < maxLines; ++line) {
    QTextLine l = layout.createLine();
    if (!l.isValid()) break;
    l.setLineWidth(rect.width());
    const QString part = text.mid(l.textStart(), l.textLength());
    const bool last = line == maxLines - 1;
    const QString shown = last ? fm.elidedText(text.mid(l.textStart()).simplified(), Qt::ElideRight, rect.width())
                               : part.trimmed();
    p->drawText(QRect(rect.left(), y, rect.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    y += fm.height();
    ++drawn;
    if (last || l.textStart() + l.textLength() >= text.size()) break;
  }
  layout.endLayout();
  return drawn;
}

}  // namespace detail_note_tile_delegate

NoteTileDelegate::NoteTileDelegate(const NoteListModel &model, QObject *parent)
    : QStyledItemDelegate(parent), _model(model), _dates(std::make_unique<NoteDateFormat>(QStringLiteral("en"))) {}

NoteTileDelegate::~NoteTileDelegate() = default;

void NoteTileDelegate::setTexts(const QString &modifiedPrefixFormat, const QString &workspaceBadge,
                                const QString &localeName) {
  _modifiedFormat = modifiedPrefixFormat;
  _workspaceBadge = workspaceBadge;
  if (_dates->localeName() != localeName) _dates = std::make_unique<NoteDateFormat>(localeName);
}

QPixmap NoteTileDelegate::icon(const QString &name, const QColor &color, int size, qreal dpr) const {
  const QString key = name + QLatin1Char('/') + color.name(QColor::HexArgb) + QLatin1Char('/') + QString::number(size) +
                      QLatin1Char('/') + QString::number(dpr);
  auto it = _icons.find(key);
  if (it == _icons.end()) it = _icons.insert(key, materialIconPixmap(name, color, size, dpr));
  return *it;
}

QSize NoteTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
  if (_model.searching()) return {200, searchRowHeight};
  const int row = index.row();
  const int divider = index.data(NoteListModel::DividerAboveRole).toBool() ? 1 : 0;
  if (_model.folderAt(row)) return {200, folderRowHeight};
  const NoteMeta *n = _model.noteAt(row);
  const bool snippet = n && !n->locked && !n->snippet.isEmpty();
  return {200, (snippet ? threeLineHeight : twoLineHeight) + divider};
}

void NoteTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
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
  const qreal dpr = p->device()->devicePixelRatioF();
  const QRect r = option.rect;
  if (option.state & QStyle::State_MouseOver) p->fillRect(r, detail_note_tile_delegate::withAlpha(pal.color(QPalette::WindowText), 0.07));
  const bool workspace = index.data(NoteListModel::WorkspaceRole).toBool();
  const QColor ink = pal.color(QPalette::WindowText);
  const QColor muted = pal.color(QPalette::PlaceholderText);
  p->drawPixmap(r.left() + 16, r.center().y() - 10,
                icon(workspace ? QStringLiteral("smart_toy") : QStringLiteral("folder_open"),
                     workspace ? pal.color(QPalette::Highlight) : muted, 20, dpr));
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

void NoteTileDelegate::paintNote(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const NoteMeta &n = *_model.noteAt(index.row());
  const QPalette &pal = option.palette;
  const qreal dpr = p->device()->devicePixelRatioF();
  QRect r = option.rect;
  const QColor ink = pal.color(QPalette::WindowText);
  const QColor muted = pal.color(QPalette::PlaceholderText);
  const QColor primary = pal.color(QPalette::Highlight);
  if (index.data(NoteListModel::DividerAboveRole).toBool()) {
    p->fillRect(QRect(r.left(), r.top(), r.width(), 1), pal.color(QPalette::Mid));
    r.setTop(r.top() + 1);
  }
  const bool multi = index.data(NoteListModel::SelectedRole).toBool();
  const bool active = index.data(NoteListModel::ActiveRole).toBool();
  if (active)
    p->fillRect(r, pal.color(QPalette::Button));
  else if (multi)
    p->fillRect(r, detail_note_tile_delegate::withAlpha(primary, 0.06));
  else if (option.state & QStyle::State_MouseOver)
    p->fillRect(r, detail_note_tile_delegate::withAlpha(ink, 0.05));

  const int left = r.left() + 12;
  if (multi)
    p->drawPixmap(left + 2, r.top() + 12, icon(QStringLiteral("check_circle"), primary, 20, dpr));
  else if (n.locked)
    p->drawPixmap(left + 3, r.top() + 13, icon(QStringLiteral("lock_outline"), muted, 18, dpr));
  const int textLeft = left + 28;
  const int textRight = r.right() - menuButtonWidth - 4;
  const int width = textRight - textLeft;

  QFont title = option.font;
  title.setWeight(QFont::DemiBold);
  const QFontMetrics tfm(title);
  p->setFont(title);
  p->setPen(active ? primary : ink);
  int y = r.top() + 10;
  p->drawText(QRect(textLeft, y, width, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              tfm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
  y += tfm.height() + 2;

  QFont small = option.font;
  small.setPixelSize(std::max(10, option.font.pixelSize() > 0 ? option.font.pixelSize() - 2 : 12));
  const QFontMetrics sfm(small);
  p->setFont(small);
  p->setPen(muted);
  if (!n.locked && !n.snippet.isEmpty()) {
    const int lines = detail_note_tile_delegate::drawWrapped(p, QRect(textLeft, y, width, sfm.height() * 2), n.snippet, 2);
    y += sfm.height() * lines + 2;
  }
  const QString date = _modifiedFormat.arg(_dates->format(n.updatedAt));
  const int dateWidth = std::min(width, sfm.horizontalAdvance(date));
  p->drawText(QRect(textLeft, y, dateWidth, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              sfm.elidedText(date, Qt::ElideRight, width));
  int x = textLeft + dateWidth + 6;
  const bool dark = pal.color(QPalette::Window).lightness() < 128;
  if (n.hasAttachments) {
    const QColor accent = dark ? QColor(0xFFF0B429) : QColor(0xFFB26A00);
    const QRect box(x, y, 20, sfm.height());
    p->setPen(Qt::NoPen);
    p->setBrush(detail_note_tile_delegate::withAlpha(accent, 0.14));
    p->drawRoundedRect(box, 6, 6);
    p->drawPixmap(box.center().x() - 6, box.center().y() - 6, icon(QStringLiteral("attach_file"), accent, 12, dpr));
    x += 26;
  }
  if (n.aiTouchedAt) {
    QFont badge = small;
    badge.setPixelSize(10);
    badge.setBold(true);
    const int labelWidth = QFontMetrics(badge).horizontalAdvance(_workspaceBadge);
    const QRect box(x, y, 20 + labelWidth, sfm.height());
    p->setPen(Qt::NoPen);
    p->setBrush(detail_note_tile_delegate::withAlpha(primary, 0.14));
    p->drawRoundedRect(box, 6, 6);
    p->drawPixmap(box.left() + 4, box.center().y() - 5, icon(QStringLiteral("smart_toy"), primary, 11, dpr));
    p->setFont(badge);
    p->setPen(primary);
    p->drawText(QRect(box.left() + 17, box.top(), labelWidth, box.height()), Qt::AlignVCenter, _workspaceBadge);
  }
  p->drawPixmap(r.right() - menuButtonWidth + 6, r.top() + 12, icon(QStringLiteral("more_vert"), muted, 20, dpr));
}

void NoteTileDelegate::paintSearchRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const Folder *folder = _model.folderAt(index.row());
  const NoteMeta *note = folder ? nullptr : _model.noteAt(index.row());
  if (!folder && !note) return;
  const QPalette &pal = option.palette;
  const qreal dpr = p->device()->devicePixelRatioF();
  const QRect r = option.rect;
  const QColor ink = pal.color(QPalette::WindowText);
  if (option.state & QStyle::State_MouseOver) p->fillRect(r, detail_note_tile_delegate::withAlpha(ink, 0.05));
  const bool workspace = note && index.data(NoteListModel::WorkspaceRole).toBool();
  const QColor tint = workspace ? QColor(0xFFFF4D4F) : pal.color(QPalette::PlaceholderText);
  p->drawPixmap(r.left() + 16, r.center().y() - 10,
                icon(folder ? QStringLiteral("folder_open") : QStringLiteral("description"), tint, 20, dpr));
  p->setFont(option.font);
  p->setPen(ink);
  const QRect text(r.left() + 48, r.top(), r.width() - 60, r.height());
  const QString label = index.data(Qt::DisplayRole).toString();
  p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
              QFontMetrics(option.font).elidedText(label, Qt::ElideRight, text.width()));
}
