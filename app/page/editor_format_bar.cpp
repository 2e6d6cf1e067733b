/*
 * Builds a wrapping row of formatting buttons and embedded toolbar items that act on the editor
 * the current controller holds. The constructor fills the lists once; setController and follow
 * then swap the editor underneath, so a click looks the editor up at that moment and captures
 * none. Each selection change or transaction leads to refresh, which reruns the buttons' tests,
 * redraws their icons and fades the bar when there is no selection. relayout places the items by
 * hand and sets the bar's own height, so it runs again on resizes, on showing and when an item
 * appears or disappears.
 */
#include "app/page/editor_format_bar.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolButton>
#include <QVariantAnimation>

#include "app/blocks/block_actions.h"
#include "app/editing/block_toolbar_items.h"
#include "app/convert/markdown_source_dialog.h"
#include "app/editing/format_dialogs.h"
#include "app/editing/link_editor.h"
#include "app/editing/mark_highlighter.h"
#include "app/page/page_builders.h"
#include "app/settings/app_settings.h"
#include "engine/infra/detached_task.h"
#include "engine/infra/log.h"
#include "app/settings/text_styles.h"
#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/page/page_toolbar.h"
#include "app/editing/emoji_insert.h"
#include "app/blocks/table_menu.h"
#include "engine/editor/toolbar/toolbar_item.h"
#include <QHBoxLayout>
#include "app/theme/material_icons.h"
#include "app/widgets/marlowen_logo.h"
#include "app/l10n/localization_scope.h"
#include "engine/core/location/selection.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor_state/editor_state.h"

namespace detail_editor_format_bar {

constexpr int narrowWidth = 720;
// The height of a bar with one row. Further rows follow 4 px closer, every 34 px.
constexpr int rowHeight = 38;
constexpr double fadedOpacity = 0.4;
constexpr int pillMs = 200;

// A button of the bar: its glyph on a pill that turns the primary colour at 16 % while the
// button's format is active (fading over 200 ms), inside a box that may be wider than the pill.
class PillButton final : public QToolButton {
 public:
  // The checked state drives the fade. toggled fires on a change alone, so refresh may call
  // setChecked with the same value after every keystroke without restarting the animation.
  PillButton(QSize pill, QWidget *parent) : QToolButton(parent), _pill(pill) {
    setCheckable(true);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _fade.setDuration(pillMs);
    QObject::connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
      _level = value.toDouble();
      update();
    });
    QObject::connect(this, &QToolButton::toggled, this, [this](bool on) { fadeTo(on ? 1 : 0); });
  }
  QSize pill() const { return _pill; }
  bool hovered() const { return _hovered; }
  // How far the pill is drawn in (0 plain, 1 active).
  double level() const { return _level; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(QPointF((width() - _pill.width()) / 2.0, (height() - _pill.height()) / 2.0), QSizeF(_pill));
    QPainterPath shape;
    shape.addRoundedRect(pill, 6, 6);
    // The tint follows the fade: halfway, at level 0.5, its opacity is 0.16 * 0.5 = 0.08. The
    // hover or press ink goes on top of it, so an active button still shows the pointer.
    if (_level > 0) {
      QColor fill = palette().color(QPalette::Highlight);
      fill.setAlphaF(0.16 * _level);
      painter.fillPath(shape, fill);
    }
    if (_hovered || isDown()) {
      QColor ink = palette().color(QPalette::Text);
      ink.setAlphaF(isDown() ? 0.12 : 0.08);
      painter.fillPath(shape, ink);
    }
    const QPixmap glyph = icon().pixmap(iconSize(), devicePixelRatioF());
    // The pixmap's size is in device pixels: 36 px at a ratio of 2 is 18 px on the bar. Centring
    // with the raw size would shift the glyph on a high-density screen.
    const QSizeF shown = QSizeF(glyph.size()) / glyph.devicePixelRatio();
    painter.drawPixmap(QPointF((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0), glyph);
  }

  void enterEvent(QEnterEvent *event) override {
    QToolButton::enterEvent(event);
    _hovered = true;
    update();
  }
  void leaveEvent(QEvent *event) override {
    QToolButton::leaveEvent(event);
    _hovered = false;
    update();
  }

 private:
  // Starts from the level now drawn, not from 0 or 1, so a toggle in the middle of a fade turns
  // back without a jump. With animations off or the button not visible, the level is set at once.
  void fadeTo(double level) {
    _fade.stop();
    if (MarlowenLogo::animationsDisabled() || !isVisible()) {
      _level = level;
      update();
      return;
    }
    _fade.setStartValue(_level);
    _fade.setEndValue(level);
    _fade.start();
  }

  QSize _pill;
  bool _hovered = false;
  double _level = 0;
  QVariantAnimation _fade;
};

// "H1" to "H4": 12.5 px, weight 700, centred in a box 20 px wide. A font is sized in whole pixels,
// so the label is drawn at twice the size and scaled down by half.
QIcon headingLabel(const QString &text, const QColor &color, qreal devicePixelRatio) {
  const QSize box(20, 16);
  QPixmap pixmap(box * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.scale(0.5, 0.5);
  QFont font;
  font.setPixelSize(25);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRectF(QPointF(0, 0), QSizeF(box) * 2), Qt::AlignCenter, text);
  // The painter lets go of the pixmap before the icon takes its copy.
  painter.end();
  return QIcon(pixmap);
}

// True for a boolean true at the start of the selection. A missing key, another type of value or
// no attributes at all count as off, so get<bool> is reached with a boolean only.
bool inlineActive(EditorState &state, const char *key) {
  const std::optional<Attributes> attributes = TextTransforms::getDeltaAttributesInSelectionStart(state);
  if (!attributes || !attributes->is_object()) return false;
  const auto it = attributes->find(key);
  return it != attributes->end() && it->is_boolean() && it->get<bool>();
}

// A block without a textual "align" counts as left aligned, so the left button lights up for it
// and the other three do not. The start of the selection decides, also when several blocks are
// selected.
bool alignIs(EditorState &state, const char *align) {
  if (!state.selection()) return false;
  const NodePtr node = state.getNodeAtPath(state.selection()->start().path());
  if (!node) return false;
  const auto it = node->attributes().find("align");
  const bool absent = it == node->attributes().end() || !it->is_string();
  if (absent) return QLatin1String(align) == QLatin1String("left");
  return it->get<std::string>() == align;
}

}  // namespace detail_editor_format_bar

using namespace detail_editor_format_bar;

// The order of the calls below is the order on screen, since addButton, addDivider and
// addToolbarItem append to _items. hooks.texts must be set: it is called unguarded here and in
// refresh. The tooltips are taken once, in the language of this moment, except those refresh sets
// again.
EditorFormatBar::EditorFormatBar(EditorController *controller, bool markdown, FormatBarHooks hooks, QWidget *parent)
    : QWidget(parent), _controller(controller), _markdown(markdown), _hooks(std::move(hooks)) {
  setAttribute(Qt::WA_StyledBackground, false);
  // The buttons stand on a layer of their own, which fades as a whole while there is no selection.
  _content = new QWidget(this);
  _fade = new QGraphicsOpacityEffect(_content);
  _content->setGraphicsEffect(_fade);
  const AppLocalizations &t = _hooks.texts();
  addButton("text_fields", {}, t.tbParagraph(), [](EditorState &s) { return selectionStartIs(s, QStringLiteral("paragraph")); },
            [](EditorState &s) {
              // Every selected block becomes a paragraph, keeping its attributes without "checked",
              // also when the selection starts in one.
              toggleSelectedBlocks(s, QStringLiteral("paragraph"));
            });
  for (int level = 1; level <= 4; ++level) {
    // Each level gets its own attributes, copied into both lambdas, so the test for H2 looks for
    // {"level": 2} and its click applies the same.
    const Json extra{{"level", level}};
    addButton(nullptr, QStringLiteral("H%1").arg(level), t.tbHeading() + QStringLiteral(" %1").arg(level),
              [extra](EditorState &s) { return selectionStartIs(s, QStringLiteral("heading"), extra); },
              [extra](EditorState &s) { toggleSelectedBlocks(s, QStringLiteral("heading"), extra); });
  }
  if (!_markdown) addToolbarItem(formatToolbarItem(), nullptr, {});
  addDivider();
  // The lambdas keep the bare `key` pointer beyond this constructor, so it has to be a string
  // literal. The same goes for `type` in blockButton and `align` further down.
  auto inlineButton = [this](const char *icon, const char *key, const QString &tip) {
    addButton(icon, {}, tip, [key](EditorState &s) { return inlineActive(s, key); },
              [key](EditorState &s) { TextTransforms::toggleAttribute(s, QString::fromLatin1(key)); });
  };
  inlineButton("format_bold", "bold", t.tbBold());
  inlineButton("format_italic", "italic", t.tbItalic());
  if (!_markdown) inlineButton("format_underlined", "underline", t.tbUnderline());
  inlineButton("strikethrough_s", "strikethrough", t.tbStrike());
  inlineButton("code", "code", t.tbCode());
  if (!_markdown) {
    // The style is asked for at each test and click, not stored here, so a changed setting counts
    // from the next refresh. Without the hook the default style is used.
    auto mark = _hooks.markStyle;
    addButton("border_color", {}, t.markToolbarTip(),
              [mark](EditorState &s) { return isMarkActive(s, mark ? mark() : MarkStyle::settingsDefault()); },
              [mark](EditorState &s) { applyMarkStyle(s, mark ? mark() : MarkStyle::settingsDefault()); });
    QPointer<EditorFormatBar> bar = this;
    // This button opens settings and has no state of its own. Its test answers false, so refresh
    // unchecks it after the click.
    addButton("tune", {}, t.markSettingsToolbarTip(), [](EditorState &) { return false; }, [bar](EditorState &s) {
      if (bar) runDetached(openMarkStyleSettings(bar, s), lcEditor(), QStringLiteral("mark style"));
    });
    inlineButton("superscript", "superscript", t.tbSuperscript());
    inlineButton("subscript", "subscript", t.tbSubscript());
  }
  addDivider();
  auto blockButton = [this](const char *icon, const char *type, const QString &tip, bool todo) {
    addButton(icon, {}, tip, [type](EditorState &s) { return selectionStartIs(s, QString::fromLatin1(type)); },
              [type, todo](EditorState &s) {
                toggleSelectedBlocks(s, QString::fromLatin1(type), Json::object(), todo ? TodoTick::unchecked : TodoTick::none);
              });
  };
  blockButton("format_list_bulleted", "bulleted_list", t.tbBulletList(), false);
  blockButton("format_list_numbered", "numbered_list", t.tbNumberList(), false);
  blockButton("check_box", "todo_list", t.slashChecklist(), true);
  blockButton("format_quote", "quote", t.tbQuote(), false);
  auto editLink = _hooks.editLink;
  QPointer<EditorFormatBar> self = this;
  // Needs the bar, the hook and a selection at the moment of the click; with one of them absent,
  // the click does nothing.
  QToolButton *link = addButton("link", {}, t.linkTooltip(), [](EditorState &) { return false; }, [editLink, self](EditorState &s) {
    if (self && editLink && s.selection()) editLink(self->window(), s);
  });
  // The link button stands centred in a box 36 px wide.
  link->setFixedWidth(36);
  // Whether this button exists is settled here by the controller given at construction. A bar made
  // without one does not gain it from a later setController.
  if (!_markdown && _controller) {
    auto openNote = _hooks.openNote;
    // Kept in _noteLink because refresh changes its icon and tooltip, depending on whether the
    // selection lies in a note link.
    _noteLink = addButton("add_link", {}, t.slashLinkNote(), [](EditorState &s) { return inNoteLink(s); },
                          [openNote, self](EditorState &s) {
                            // The editor followed now: the bar outlives the note it was made for.
                            EditorController *controller = self ? self->_controller.data() : nullptr;
                            if (!controller || !controller->insertNoteLink) return;
                            // The menu opens at the bar's centre.
                            pressNoteLinkButton(self, s, controller->insertNoteLink, openNote);
                          });
  }
  addButton("emoji_emotions", {}, t.insertEmoji(), [](EditorState &) { return false; }, [self](EditorState &s) {
    if (self) runDetached(pickAndInsertEmoji(s, self), lcEditor(), QStringLiteral("emoji"));
  });
  if (!_markdown) {
    addDivider();
    const std::pair<const char *, QString> aligns[] = {{"left", t.tbAlignLeft()},
                                                        {"center", t.tbAlignCenter()},
                                                        {"right", t.tbAlignRight()},
                                                        {"justify", t.tbAlignJustify()}};
    const char *icons[] = {"format_align_left", "format_align_center", "format_align_right", "format_align_justify"};
    for (int i = 0; i < 4; ++i) {
      const char *align = aligns[i].first;
      addButton(icons[i], {}, aligns[i].second, [align](EditorState &s) { return alignIs(s, align); },
                [align](EditorState &s) { setBlockAlign(s, QString::fromLatin1(align)); });
    }
    // The cell colour only while both ends of the selection lie in one table cell.
    addToolbarItem(buildTableCellColorItem(), addDivider(),
                   [](EditorState &s) { return cellAtSelection(s) != nullptr; });
  }
  if (_markdown && _hooks.showMarkdownSource) {
    // The note's Markdown as text, as the floating toolbar of a Markdown note offers it.
    addDivider();
    auto show = _hooks.showMarkdownSource;
    addButton("subject", {}, t.workspaceSourceToggle(), [](EditorState &) { return false; },
              [show, self](EditorState &s) {
                if (self) show(self, s);
              });
  }
  // Not one of _items: relayout puts it at the right edge, outside the flow of the other buttons.
  _more = new QToolButton(_content);
  _more->setAutoRaise(true);
  connect(_more, &QToolButton::clicked, this, [this] {
    _expanded = !_expanded;
    // refresh turns the arrow and its tooltip round; relayout then shows or hides the lower rows
    // and sets the height.
    refresh();
    relayout();
  });
  // Up to here the member served the test for the note link button. setController now starts from
  // no controller, makes the connection and does the first fill.
  _controller = nullptr;
  setController(controller);
}

// The connections are cut while the members still exist. Qt would drop them only in the QObject
// destructor, and a signal before that would run refresh on a bar half torn down.
EditorFormatBar::~EditorFormatBar() {
  for (const QMetaObject::Connection &c : _connections) disconnect(c);
}

// Null is allowed and leaves a faded bar that follows no editor. The same controller with its
// connection in place is left alone, which spares rebuilding the embedded items; otherwise the old
// connection goes first, so a former controller can no longer switch the bar.
void EditorFormatBar::setController(EditorController *controller) {
  if (_controller == controller && _controllerConnection) return;
  disconnect(_controllerConnection);
  _controller = controller;
  if (_controller)
    _controllerConnection =
        connect(_controller, &EditorController::editorStateChanged, this, [this](EditorState *s) { follow(s); });
  follow(_controller ? _controller->editorState() : nullptr);
}

// Null while no editor is followed, so callers test it before use.
EditorState *EditorFormatBar::editorState() const { return qobject_cast<EditorState *>(_followed.data()); }

// A null `icon` makes a text button from `label`. No icon is set here: the name or label is stored
// as a property, and refresh draws it in the colour that fits the button's state.
QToolButton *EditorFormatBar::addButton(const char *icon, const QString &label, const QString &tooltip,
                                        std::function<bool(EditorState &)> active,
                                        std::function<void(EditorState &)> click) {
  // An 18 px icon padded 4 px across and 6 px down; a label's 20 px box padded the same.
  auto *button = new PillButton(icon ? QSize(26, 30) : QSize(28, 28), _content);
  button->setToolTip(tooltip);
  button->setFixedSize(button->pill());
  if (icon) {
    button->setProperty("iconName", QString::fromLatin1(icon));
    button->setIconSize(QSize(18, 18));
  } else {
    button->setProperty("label", label);
    button->setIconSize(QSize(20, 16));
  }
  connect(button, &QToolButton::clicked, this, [this, click] {
    // Looked up at the click, so a button made for one editor works on the one followed now.
    EditorState *state = editorState();
    if (!state || !state->selection()) return;
    runBlockAction("format bar", [&] { click(*state); });
    // The click itself has toggled the checkable button. Running the tests again puts the checked
    // state back to what the document says, also when the action changed nothing.
    refresh();
  });
  _items << button;
  // _buttons and _activeTests run in parallel: refresh uses one index for both, so an entry has to
  // be added to the two lists together.
  _buttons << button;
  _activeTests << std::move(active);
  return button;
}

// The caller may hand the divider to addToolbarItem, which ties its visibility to that item.
// relayout recognises dividers by their QFrame class.
QWidget *EditorFormatBar::addDivider() {
  // A thin rule in the outline colour, 3 px clear on either side.
  auto *line = new QFrame(_content);
  line->setFrameShape(QFrame::NoFrame);
  line->setFixedSize(7, 22);
  line->setStyleSheet(QStringLiteral("QFrame { border: none; border-left: 1px solid palette(mid); margin-left: 3px; }"));
  _items << line;
  return line;
}

// Reserves a place in the row; the holder stays empty until rebuildToolbarItems puts a view in it.
// An empty `shown` means the item is shown with or without a selection. A divider made in the
// call's arguments enters _items before the holder, and so stands to its left.
void EditorFormatBar::addToolbarItem(ToolbarItemPtr item, QWidget *divider, std::function<bool(EditorState &)> shown) {
  auto *holder = new QWidget(_content);
  auto *layout = new QHBoxLayout(holder);
  layout->setContentsMargins(1, 0, 1, 0);
  holder->setFixedSize(32, 30);
  _items << holder;
  _embedded << EmbeddedItem{std::move(item), holder, divider, std::move(shown)};
}

// The views are built for one particular editor, so they are thrown away and made anew whenever
// the followed editor changes. With a null state the holders are just emptied.
void EditorFormatBar::rebuildToolbarItems(EditorState *state) {
  const QColor on = palette().color(QPalette::Highlight);
  const QColor off = palette().color(QPalette::PlaceholderText);
  for (EmbeddedItem &embedded : _embedded) {
    QLayout *layout = embedded.holder->layout();
    while (QLayoutItem *old = layout->takeAt(0)) {
      // A layout item does not own its widget, so both are deleted, the widget first because it is
      // reached through the item.
      delete old->widget();
      delete old;
    }
    if (!state) continue;
    QWidget *view = nullptr;
    runBlockAction("format bar", [&] { view = embedded.item->builder(embedded.holder, *state, on, off, {}); });
    if (!view) continue;
    layout->addWidget(view);
    // The 2 px are the layout's margins of 1 px on either side. A view 40 px wide gives a holder
    // of 42 px, one of 20 px keeps the minimum of 32.
    embedded.holder->setFixedSize(qMax(32, view->sizeHint().width() + 2), 30);
  }
}

// Null for an unknown id, an empty holder, or a holder that relayout has hidden, be it left out or
// folded away. isHidden looks at the holder's own flag, so a bar that is not on screen itself does
// not matter.
QWidget *EditorFormatBar::toolbarItemView(const QString &id) const {
  for (const EmbeddedItem &embedded : _embedded) {
    if (embedded.item->id != id || embedded.holder->isHidden() || !embedded.holder->layout()->count()) continue;
    return embedded.holder->layout()->itemAt(0)->widget();
  }
  return nullptr;
}

// The old editor's connections go first, so it cannot refresh the bar any more. _followed is set
// before refresh, which reads it through editorState. When the editor is destroyed, the bar comes
// back here with null and fades.
void EditorFormatBar::follow(EditorState *state) {
  for (const QMetaObject::Connection &c : _connections) disconnect(c);
  _connections.clear();
  _followed = state;
  if (state) {
    _connections << connect(state, &EditorState::selectionChanged, this, [this] { refresh(); });
    _connections << connect(state, &EditorState::transactionStream, this, [this] { refresh(); });
    _connections << connect(state, &QObject::destroyed, this, [this] { follow(nullptr); });
  }
  rebuildToolbarItems(state);
  refresh();
}

// Brings the whole bar in line with the editor. It also has to work without one: every test that
// takes the state is guarded by `usable`, so the buttons then show as off.
void EditorFormatBar::refresh() {
  EditorState *state = editorState();
  const bool usable = state && state->selection();
  const QColor on = palette().color(QPalette::Highlight);
  const QColor off = palette().color(QPalette::PlaceholderText);
  const AppLocalizations &t = _hooks.texts();
  if (_noteLink) {
    const bool inLink = usable && inNoteLink(*state);
    // Set before the loop below, which reads the property to draw the icon.
    _noteLink->setProperty("iconName", inLink ? QStringLiteral("edit") : QStringLiteral("add_link"));
    _noteLink->setToolTip(inLink ? t.noteLinkEditTooltip() : t.slashLinkNote());
  }
  for (int i = 0; i < _buttons.size(); ++i) {
    QToolButton *button = _buttons[i];
    bool active = false;
    if (usable) runBlockAction("format bar", [&] { active = _activeTests[i](*state); });
    button->setChecked(active);
    const QString icon = button->property("iconName").toString();
    if (!icon.isEmpty()) button->setIcon(materialIcon(icon, active ? on : off, 18));
    else button->setIcon(headingLabel(button->property("label").toString(), active ? on : off, devicePixelRatioF()));
  }
  bool shownChanged = false;
  // Without a selection the bar is drawn faded and lets the pointer through.
  _fade->setOpacity(usable ? 1.0 : fadedOpacity);
  // With a selection the effect is switched off, so the buttons are painted directly and not
  // through an offscreen picture.
  _fade->setEnabled(!usable);
  _content->setAttribute(Qt::WA_TransparentForMouseEvents, !usable);
  for (EmbeddedItem &embedded : _embedded) {
    bool shown = true;
    if (embedded.shown) shown = usable && embedded.shown(*state);
    // On the first pass the property is not set yet, which counts as a change. After that the
    // layout is redone only when an item comes or goes, for example when the selection enters a
    // table cell, and not on every keystroke.
    if (embedded.holder->property("shown").isValid() && embedded.holder->property("shown").toBool() == shown) continue;
    embedded.holder->setProperty("shown", shown);
    shownChanged = true;
  }
  if (shownChanged) relayout();
  _more->setIcon(materialIcon(_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), off, 18));
  _more->setToolTip(_expanded ? t.tbLessFormatting() : t.tbMoreFormatting());
  update();
}

// True for a holder marked as not shown and for the divider tied to it, so no stray rule remains
// in the row. Before the first refresh has set the property, nothing is left out.
bool EditorFormatBar::isLeftOut(QWidget *item) const {
  for (const EmbeddedItem &embedded : _embedded)
    if ((item == embedded.holder || (item == embedded.divider && embedded.divider)) &&
        embedded.holder->property("shown").isValid() && !embedded.holder->property("shown").toBool())
      return true;
  return false;
}

void EditorFormatBar::relayout() {
  // A wrapping row; on a narrow window one line (cut off) with the button that shows the rest.
  // Narrow is the window's width, not the bar's: beside the sidebar and the note list a bar of a
  // wide window is narrower than 720 px and still shows all its rows.
  const bool narrow = window()->width() < narrowWidth;
  const bool folded = narrow && !_expanded;
  // Folded, 40 px at the right are kept free for the more button, which is 30 px wide and starts
  // 36 px from the edge.
  const int right = folded ? width() - 40 : width();
  int x = 6, y = 3, rowTop = 3;
  for (QWidget *item : _items) {
    if (isLeftOut(item)) {
      item->hide();
      continue;
    }
    const QSize size = item->size();
    // An item wider than the row would wrap forever to no use; `x > 6` places it as the first of
    // its row instead.
    if (x + size.width() > right - 6 && x > 6) {
      x = 6;
      rowTop += rowHeight - 4;
    }
    // Centres the item in a band of 32 px: a button 30 px high stands 1 px below the top of the
    // row, a divider of 22 px stands 5 px below it.
    y = rowTop + (32 - size.height()) / 2;
    item->move(x + (item->inherits("QFrame") ? 0 : 1), y);
    // A rowTop of 3 is the first row, the one that stays in view while folded. Lower rows are
    // still computed but hidden.
    item->setVisible(!narrow || _expanded || rowTop == 3);
    x += size.width() + 2;
  }
  _more->setVisible(narrow);
  // With three rows rowTop ends at 3 + 34 + 34 = 71 and the height is 71 + 35 = 106; a single row
  // gives 38, the same as rowHeight.
  int height = folded ? rowHeight : rowTop + rowHeight - 3;
  // Folded, the more button ends the one line; unfolded, the less button stands below the rows,
  // at the right.
  _more->setGeometry(width() - 36, folded ? 4 : height - 3, 30, 30);
  // Room for the less button, added after its place was computed. With two rows the height is 72,
  // the button runs from 69 to 99 and the bar becomes 102 px high.
  if (narrow && _expanded) height += 30;
  // Setting the height resizes the bar, and resizeEvent calls relayout again from inside this
  // line. The nested call finds the height already right and ends there, unless a new width asks
  // for another.
  if (minimumHeight() != height) setFixedHeight(height);
  // The new height can change the width the bar is given (the box it scrolls in shows or hides its
  // scroll bar), and the layout done for that width inside the call above is the one that holds.
  _content->setGeometry(rect());
}

void EditorFormatBar::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  relayout();
}

void EditorFormatBar::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The window's width decides the layout: follow the window the bar stands in now.
  if (_window != window()) {
    // A bar moved to another window must stop listening to the old one, or that window's resizes
    // would still lay it out.
    if (_window) _window->removeEventFilter(this);
    _window = window();
    // A bar that is a window itself gets its own resizes through resizeEvent and needs no filter.
    if (_window != this) _window->installEventFilter(this);
  }
  relayout();
}

// The window can cross the 720 px limit without the bar's own size changing, so its resizes are
// watched as well. The event is passed on, not consumed.
bool EditorFormatBar::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _window && event->type() == QEvent::Resize) relayout();
  return QWidget::eventFilter(watched, event);
}

void EditorFormatBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  QColor border = palette().color(QPalette::Mid);
  border.setAlphaF(0.5);
  // A line of 1 px along the bottom edge, inside the bar's own height.
  painter.fillRect(QRectF(0, height() - 1, width(), 1), border);
}

// Ties the bar's hooks to the app. The hooks keep a pointer to `settings`, which therefore has to
// outlive them; `owner` is held weakly, and the link editor does not open once it is gone.
FormatBarHooks appFormatBarHooks(QWidget *owner, AppSettings &settings,
                                 std::function<void(const QString &noteId, bool newTab)> openNote) {
  QPointer<QWidget> self = owner;
  FormatBarHooks hooks;
  hooks.texts = [self]() -> const AppLocalizations & { return viewTexts(self.data()); };
  AppSettings *values = &settings;
  // Reads the settings at each call, so the mark button follows a style changed after the bar was
  // made.
  hooks.markStyle = [values] { return values->values().markStyle; };
  hooks.editLink = [self](QWidget *parent, EditorState &state) {
    // The inner lambda takes its own copy of the weak pointer, since the dialog may ask for its
    // texts after this hook has returned.
    if (self) showExternalLinkEditor(parent, state, appLinkDialog([self]() -> const AppLocalizations & {
      return viewTexts(self.data());
    }));
  };
  hooks.showMarkdownSource = [](QWidget *parent, EditorState &state) {
    runDetached(showMarkdownSourceDialog(parent, state), lcEditor(), QStringLiteral("Markdown-bron"));
  };
  hooks.openNote = std::move(openNote);
  return hooks;
}
