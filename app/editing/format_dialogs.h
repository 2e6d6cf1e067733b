#pragma once
// The format dialog (text colour, background, size and font for the links of one kind, the
// headings of one level, or the selected text) and the mark-style dialog (what the mark
// highlighter applies). Every change takes effect at once; Close ends the dialog.
#include <QDialog>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/editing/link_address.h"
#include "app/settings/text_styles.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class EditorState;
class QComboBox;
class QLabel;
class QWidget;

// The style settings as the dialogs read and write them; the page connects them to the settings.
struct StyleSettingsAccess {
  std::function<HeadingStyles()> headingStyles;
  std::function<void(const HeadingStyles &)> setHeadingStyles;
  std::function<HeadingStyle()> linkStyle;
  std::function<void(const HeadingStyle &)> setLinkStyle;
  std::function<HeadingStyle()> noteLinkStyle;
  std::function<void(const HeadingStyle &)> setNoteLinkStyle;
  std::function<MarkStyle()> markStyle;
  std::function<void(const MarkStyle &)> setMarkStyle;
};
// The access the dialogs use: in-memory values until the page installs the settings' own.
StyleSettingsAccess &styleSettings();

struct FormatTarget {
  bool isHeading = false;
  int level = 1;
  std::optional<Selection> selection;
  LinkKind linkKind = LinkKind::none;
  bool canFormatInline() const { return selection && !selection->isCollapsed(); }
  static FormatTarget of(const EditorState &state);
};

enum class FormatMode { link, heading, selection };
FormatMode formatModeOf(const FormatTarget &target);

// The sizes and families the dropdowns offer (none: "Default").
const QList<double> &formatFontSizes();
const QStringList &formatFontFamilies();

class FormatDialog final : public QDialog {
 public:
  FormatDialog(EditorState &state, FormatTarget target, QWidget *parent = nullptr);
  FormatMode mode() const { return _mode; }
  QString titleText() const;
  QString scopeText() const;
  bool controlsEnabled() const;
  // The four changes, as the controls make them.
  void applyColor(std::optional<QRgb> color);
  void applyBackgroundColor(std::optional<QRgb> color);
  void applyFontSize(std::optional<double> size);
  void applyFontFamily(std::optional<QString> family);

 private:
  void update(const std::function<HeadingStyle(HeadingStyle)> &change, const char *key, const Json &value);
  void refresh();
  EditorState &_state;
  FormatTarget _target;
  FormatMode _mode;
  HeadingStyle _shown;
  QLabel *_preview = nullptr;
  QList<QWidget *> _fields;
};

// The format popup: the dialog for the caret's target, with the editor's selection cleared while
// it is open and put back afterwards. Nothing without a selection.
QCoro::Task<> showFormatPopup(QWidget *context, EditorState &state);

class MarkStyleDialog final : public QDialog {
 public:
  explicit MarkStyleDialog(QWidget *parent = nullptr);
  void update(const std::function<MarkStyle(MarkStyle)> &change);
  bool showsEmptyWarning() const;
  int changes() const { return _changes; }

 private:
  void refresh();
  int _changes = 0;
  QLabel *_preview = nullptr;
  QLabel *_warning = nullptr;
  QList<QWidget *> _chips;
};

// The mark-style dialog; afterwards, when the style is another value, every mark of the editor is
// restyled and a selection that was there gets the new style.
QCoro::Task<> openMarkStyleSettings(QWidget *context, EditorState &state);
// "open the mark style settings": Ctrl+Shift+M (Cmd+Shift+M on macOS) runs the flow above over
// the editor's view that `view` gives.
CommandShortcutEventPtr markSettingsCommand(std::function<QWidget *()> view);
