#pragma once
// Paints the rows of the folder panel: a subfolder row, or a note tile with its title, the start
// of its text (never for a locked note), the modification date and the attachment and AI badges,
// the check mark of the multi-selection and the menu button; while searching, a dense row per
// folder or note found.
#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QStyledItemDelegate>
#include <memory>

class NoteDateFormat;
class NoteListModel;

class NoteTileDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int folderRowHeight = 40;
  static constexpr int searchRowHeight = 40;
  static constexpr int twoLineHeight = 60;
  static constexpr int threeLineHeight = 84;
  static constexpr int menuButtonWidth = 32;

  NoteTileDelegate(const NoteListModel &model, QObject *parent = nullptr);
  ~NoteTileDelegate() override;

  // The texts of the tiles ("Modified …", the badge label) and the date language.
  void setTexts(const QString &modifiedPrefixFormat, const QString &workspaceBadge, const QString &localeName);

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  // The badges of a note tile name what they mean while the pointer rests on them.
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override;

 private:
  // Where the parts of a note tile go.
  struct NoteLayout {
    QRect tile;  // below the divider line, when there is one
    int textLeft = 0;
    int textWidth = 0;
    int titleTop = 0;
    int snippetTop = 0;
    QStringList snippet;  // the lines shown
    QString date;
    QRect dateRect;
    QRect attachmentBadge;  // empty without attachments
    QRect aiBadge;          // empty without an edit by an AI connection
  };
  NoteLayout layoutNote(const QStyleOptionViewItem &option, const QModelIndex &index) const;
  QPixmap icon(const QString &name, const QColor &color, int size, qreal dpr) const;
  void paintFolder(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;
  void paintNote(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;
  void paintSearchRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;

  const NoteListModel &_model;
  QString _modifiedFormat = QStringLiteral("Modified %1");
  QString _workspaceBadge = QStringLiteral("AI");
  std::unique_ptr<NoteDateFormat> _dates;
  mutable QHash<QString, QPixmap> _icons;
};
