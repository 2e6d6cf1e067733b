/*
 * Builds and runs the popup panel with two tabs, one for choosing a file and one for typing an
 * address. A chosen file is remembered and previewed, and goes out only when an upload button is
 * clicked. Enter in the address field submits through _onSubmit, while the buttons on both tabs go
 * through _onUpload. Addresses must pass the validator first, and a refused one shows the error
 * label. The panel inserts nothing itself; its callbacks receive the path or address as plain
 * text.
 */
#include "engine/editor/block_component/image/upload_image_menu.h"

#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include "engine/editor/block_component/image/image_file_picker.h"
#include "engine/editor/block_component/image/image_source_validator.h"
#include "engine/editor/block_component/image/local_image_access.h"
#include "engine/editor/util/editor_svg.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/l10n/tessel_editor_l10n.h"

namespace {

// Gives the #AARRGGBB form, which style sheets read with its alpha: half-transparent red becomes
// "#80ff0000".
QString rgba(const QColor &color) { return color.name(QColor::HexArgb); }

// The popup may close while the picker is open, so the menu is held by a guarded pointer and
// tested after the wait. That test also protects `done`, which captures the bare menu. The picker
// is held by reference and must outlive the wait.
QCoro::Task<void> runPicker(QPointer<UploadImageMenu> menu, ImageFilePicker &picker,
                            std::function<void(const QString &)> done) {
  std::optional<QString> path;
  try {
    path = co_await picker.pickImageFile();
  } catch (const std::exception &error) {
    // A failed picker is logged and leaves the path unset, so it ends like a cancelled one.
    TesselEditorLog::ui().info(QStringLiteral("image file picker failed: ") + QString::fromUtf8(error.what()));
  }
  if (!menu || !path || path->isEmpty()) co_return;
  done(*path);
}

}  // namespace

// Three tenths of the whole window, not of the given widget: a 1000-wide window gives 300.
double UploadImageMenu::widthFor(const QWidget &inWindow) { return 0.3 * inWindow.window()->width(); }

UploadImageMenu::UploadImageMenu(Colors colors, double width, Callback onSubmit, Callback onUpload,
                                 ImageFilePicker &picker, LocalImageAccess *access, QWidget *parent)
    : QWidget(parent),
      _colors(colors),
      _onSubmit(std::move(onSubmit)),
      _onUpload(std::move(onUpload)),
      _picker(picker),
      _access(access) {
  // The fraction of a pixel is dropped, and the fixed size keeps the panel from changing with its
  // pages.
  setFixedSize(int(width), menuHeight);
  // The panel paints its own white card (paintEvent), so the note never shows through it.
  setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(rgba(_colors.text)));
  // The style draws the tab bar's base line and the field's caret from the palette: the panel's.
  QPalette panel = palette();
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    panel.setColor(role, _colors.background);
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    panel.setColor(role, _colors.text);
  panel.setColor(QPalette::Highlight, _colors.accent);
  setPalette(panel);
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(16);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 40));
  setGraphicsEffect(shadow);

  const TesselEditorL10n &l10n = TesselEditorL10n::current();
  _tabs = new QTabBar(this);
  _tabs->addTab(l10n.uploadImage());
  _tabs->addTab(l10n.urlImage());
  _tabs->setExpanding(false);
  // The line under the tabs is the panel's own: the style's base line took the window theme's
  // colour, a dark bar across the white panel in the dark theme.
  _tabs->setDrawBase(false);
  QColor baseLine = _colors.text;
  // A quarter of the text colour's full strength, so the line under the tabs stays fainter than
  // the text.
  baseLine.setAlphaF(0.25f);
  _tabs->setStyleSheet(QStringLiteral("QTabBar { border-bottom: 1px solid %3; }"
                                      "QTabBar::tab { color: %1; padding: 6px 12px; border: none; }"
                                      "QTabBar::tab:selected { border-bottom: 2px solid %2; }")
                           .arg(rgba(_colors.text), rgba(_colors.accent), rgba(baseLine)));
  _pages = new QStackedWidget(this);
  // Pages are added in the order of the tabs, as the tab index selects the page directly and index
  // 1 is taken to be the address.
  _pages->addWidget(_buildFileTab());
  _pages->addWidget(_buildAddressTab());

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 12);
  layout->addWidget(_tabs);
  layout->addWidget(_pages, 1);

  // Connected after both pages are built, because the handler uses _pages and _address.
  connect(_tabs, &QTabBar::currentChanged, this, [this](int index) {
    _pages->setCurrentIndex(index);
    if (index == 1) {
      _address->setFocus();
    } else {
      _address->clearFocus();
    }
  });
}

QPushButton *UploadImageMenu::_buildUploadButton(QWidget *parent) {
  auto *button = new QPushButton(TesselEditorL10n::current().upload(), parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px; "
                                       "padding: 6px 16px; }")
                            .arg(rgba(_colors.accent)));
  connect(button, &QPushButton::clicked, this, &UploadImageMenu::_upload);
  // Called once for each page, so the list ends up with both buttons.
  _uploadButtons.append(button);
  return button;
}

QWidget *UploadImageMenu::_buildFileTab() {
  auto *page = new QWidget(this);
  // The picture over the text, filling the framed area.
  _fileArea = new QToolButton(page);
  _fileArea->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  _fileArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  _fileArea->setCursor(Qt::PointingHandCursor);
  _fileArea->setMinimumHeight(120);
  _fileArea->setText(TesselEditorL10n::current().chooseImage());
  _fileArea->setIcon(EditorSvg::icon(QStringLiteral("upload_image"), 32, _colors.text));
  _fileArea->setIconSize(QSize(32, 32));
  // The padding keeps the picture and its text together in the middle of the tall area.
  _fileArea->setStyleSheet(QStringLiteral("QToolButton { border: 1px dashed %1; border-radius: 4px; color: %2; "
                                          "background: transparent; padding: 28px 8px; }")
                               .arg(rgba(_colors.accent), rgba(_colors.text)));
  connect(_fileArea, &QToolButton::clicked, this, &UploadImageMenu::chooseFile);
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->addWidget(_fileArea, 1);
  layout->addWidget(_buildUploadButton(page), 0, Qt::AlignHCenter);
  return page;
}

QWidget *UploadImageMenu::_buildAddressTab() {
  auto *page = new QWidget(this);
  _address = new QLineEdit(page);
  _address->setPlaceholderText(QStringLiteral("URL"));
  // Every colour of the field is the panel's own: a window theme's field colours would put dark
  // text on a dark field inside this white panel.
  _address->setStyleSheet(
      QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 6px; color: %2; background: %3; }")
          .arg(rgba(_colors.accent), rgba(_colors.text), rgba(_colors.background)));
  _clear = new QPushButton(page);
  _clear->setIcon(EditorSvg::icon(QStringLiteral("clear"), 16, _colors.text));
  _clear->setFlat(true);
  _clear->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 6px; }"));
  _clear->setCursor(Qt::PointingHandCursor);
  // Empties the text only; a file chosen on the other tab stays chosen.
  connect(_clear, &QPushButton::clicked, _address, &QLineEdit::clear);
  connect(_address, &QLineEdit::returnPressed, this, &UploadImageMenu::_submitAddress);

  _invalid = new QLabel(TesselEditorL10n::current().incorrectLink(), page);
  _invalid->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(rgba(_colors.error)));
  // Stays hidden until _setValid(false) first shows it.
  _invalid->setVisible(false);

  auto *row = new QHBoxLayout;
  row->addWidget(_address, 1);
  row->addWidget(_clear);
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->addLayout(row);
  layout->addWidget(_invalid);
  layout->addStretch(1);
  layout->addWidget(_buildUploadButton(page), 0, Qt::AlignHCenter);
  return page;
}

void UploadImageMenu::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
  painter.setBrush(_colors.background);
  // The one-pixel pen is centred on the outline, so the half-pixel inset keeps the whole border
  // inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void UploadImageMenu::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  _address->setFocus();
}

// Keys that the child widgets leave unhandled stop here and do not reach the panel's parents.
void UploadImageMenu::keyPressEvent(QKeyEvent *event) { event->accept(); }

// Returns while the picker may still be open; the coroutine goes on by itself. Its callback may
// use `this` because runPicker calls it only while the menu exists.
void UploadImageMenu::chooseFile() {
  runPicker(QPointer<UploadImageMenu>(this), _picker, [this](const QString &path) {
    _chosenFile = path;
    // Registers the file as picked by the user, so that reads through the same access object
    // accept it. Without an access object this step is skipped.
    if (_access) _access->allowFile(path);
    _showChosenFile();
  });
}

// Before the area has been laid out, its size is taken as the panel width less the two 12-pixel
// side margins, by 120.
void UploadImageMenu::_showChosenFile() {
  // The chosen picture fills the area, cropped to its shape.
  const QSize area = _fileArea->size().isEmpty() ? QSize(width() - 24, 120) : _fileArea->size();
  QPixmap picture(_chosenFile);
  // A file that cannot be shown as a picture appears by name and remains the chosen file.
  if (picture.isNull()) {
    _fileArea->setText(QFileInfo(_chosenFile).fileName());
    return;
  }
  // Scales until both sides cover the area, then cuts the middle: a 400x200 picture for a 200x120
  // area becomes 240x120, and 20 pixels go from each side.
  picture = picture.scaled(area, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const QRect crop((picture.width() - area.width()) / 2, (picture.height() - area.height()) / 2, area.width(),
                   area.height());
  _fileArea->setText(QString());
  _fileArea->setToolButtonStyle(Qt::ToolButtonIconOnly);
  _fileArea->setIcon(QIcon(picture.copy(crop)));
  _fileArea->setIconSize(area);
}

void UploadImageMenu::_setValid(bool valid) {
  _valid = valid;
  // Once shown, the invalid-link text stays until the popup closes.
  if (!valid) _invalid->setVisible(true);
}

// Runs on Enter and looks at the address alone, even when a file has been chosen.
void UploadImageMenu::_submitAddress() {
  const QString address = _address->text();
  if (ImageSourceValidator::isUrl(address)) {
    _setValid(true);
    if (_onSubmit) _onSubmit(address);
  } else {
    _setValid(false);
  }
}

void UploadImageMenu::_upload() {
  // A chosen file takes precedence over a typed address, whichever tab's button was clicked, and
  // is passed on without the address test.
  if (!_chosenFile.isEmpty()) {
    if (_onUpload) _onUpload(_chosenFile);
    return;
  }
  const QString address = _address->text();
  if (ImageSourceValidator::isUrl(address)) {
    if (_onUpload) _onUpload(address);
  } else {
    // An empty address ends here too, so clicking with nothing chosen or typed shows the error
    // label.
    _setValid(false);
  }
}
