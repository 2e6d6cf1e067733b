#pragma once
// The templates in the middle column: an amber "Templates" chip as header, then one row per
// template (or the hint when there is none). A tap opens the template for editing; the row's
// "⋮" menu edits, uses it as the base of a new note or deletes it. The panel shows what it is
// given and hands every choice to its callbacks.
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/data/note_meta.h"

class AppLocalizations;
class QListView;
class QStackedWidget;

namespace detail_templates_panel {
class TemplatesModel;
}

class TemplatesPanel : public QWidget {
  Q_OBJECT
 public:
  TemplatesPanel(const AppLocalizations &l10n, QWidget *parent = nullptr);

  // `openNoteId` marks the row of the template open in the editor.
  void setTemplates(QList<NoteMeta> templates, std::optional<QString> openNoteId);
  const QList<NoteMeta> &templates() const;

  // A row was tapped.
  std::function<void(const NoteMeta &templateNote)> onOpen;
  // A row's menu entry was chosen: "edit", "use" or "delete".
  std::function<void(const NoteMeta &templateNote, const QString &value)> onMenuAction;

  // Opens row `row`'s menu at its button (also what a click on the button does).
  void popUpRowMenu(int row);

 private:
  void clickedAt(int row, bool onMenuButton);

  const AppLocalizations &_l10n;
  QStackedWidget *_stack = nullptr;
  QListView *_list = nullptr;
  detail_templates_panel::TemplatesModel *_model = nullptr;
};
