#include "app/blocks/math_editor_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/blocks/block_palette.h"
#include "app/l10n/app_localizations.h"
#include "app/blocks/rich_block_support.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_kind.h"
#include "app/theme/theme_style.h"
#include "app/widgets/shell_dialogs.h"
#include "app/l10n/localization_scope.h"


MathPreviewWidget::MathPreviewWidget(const AppLocalizations &texts, QWidget *parent) : QWidget(parent), _texts(texts) {
  setMinimumHeight(64);
}

void MathPreviewWidget::setFormula(const QString &formula) {
  _view.setFormula(formula);
  updateGeometry();
  update();
}

QSize MathPreviewWidget::sizeHint() const {
  const QSizeF natural = _view.size();
  return QSize(int(std::ceil(natural.width())) + 24, std::max(64, int(std::ceil(natural.height())) + 24));
}

void MathPreviewWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The dialog's own theme: the preview is a shade off the dialog's surface (the highest
  // container) with the window's ink, light or dark.
  const BlockColors colors = blockColors(this);
  painter.setBrush(palette().color(QPalette::Midlight));
  painter.drawRoundedRect(QRectF(rect()), 10, 10);
  _view.paint(painter, QRectF(rect()).adjusted(12, 12, -12, -12), colors.onSurface, colors.onSurfaceVariant,
              colors.error, _texts.mathNoFormula(), _texts.mathInvalid());
}

MathEditorDialog::MathEditorDialog(const AppLocalizations &texts, const QString &formula, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(texts.mathDialogTitle());
  auto *outer = new QVBoxLayout(this);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("mathContent"));
  const int width = int(dialogContentWidth(parent, 420));
  content->setFixedWidth(width);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);

  _field = new QPlainTextEdit(content);
  QFont mono(QStringLiteral("JetBrains Mono"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(14);
  // No ligatures and no contextual alternates (this toolkit version sets no single features):
  // every backslash and brace stays visible as typed.
  mono.setStyleStrategy(QFont::PreferNoShaping);
  _field->setFont(mono);
  _field->setPlaceholderText(QStringLiteral("x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}"));
  _field->setPlainText(formula);
  outlineField();
  // Two lines high, growing with the formula up to five; then it scrolls.
  connect(_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fitField(); });
  fitField();
  column->addWidget(_field);

  auto *heading = new QLabel(texts.mathPreview(), content);
  QFont bold = heading->font();
  bold.setWeight(QFont::DemiBold);
  heading->setFont(bold);
  column->addWidget(heading);
  _preview = new MathPreviewWidget(texts, content);
  _preview->setObjectName(QStringLiteral("mathPreview"));
  _preview->setFormula(formula);
  column->addWidget(_preview);
  column->addStretch(1);
  scroll->setWidget(content);
  scroll->setMinimumWidth(width + 4);
  outer->addWidget(scroll, 1);

  auto *buttons = new QDialogButtonBox(this);
  // Cancel a text button, Save the filled one.
  QPushButton *cancel = buttons->addButton(texts.cancel(), QDialogButtonBox::RejectRole);
  QPushButton *save = buttons->addButton(texts.save(), QDialogButtonBox::AcceptRole);
  save->setDefault(true);
  setButtonKind(cancel, ButtonKind::text);
  setButtonKind(save, ButtonKind::filled);
  outer->addWidget(buttons);
  connect(_field, &QPlainTextEdit::textChanged, this, [this] { _preview->setFormula(_field->toPlainText()); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    _result = mathDialogResult(_field->toPlainText());
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  _field->setFocus();
  resize(width + 48, 320);
}

void MathEditorDialog::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) outlineField();
}

void MathEditorDialog::outlineField() {
  // The window's one-line fields are outlined by the theme; this many-line one the same way, in
  // the colours of the theme it shows in. The thicker edge of the focused field takes the room of
  // the padding, so that the lines keep theirs.
  const ColorScheme &scheme = schemeOfPalette(palette());
  const QString sheet = QStringLiteral(
                            "QPlainTextEdit { border: 1px solid %1; padding: 1px; border-radius: %2px; background: %3; color: %4; }"
                            "QPlainTextEdit:focus { border: 2px solid %5; padding: 0; }")
                            .arg(QColor::fromRgba(scheme.outline).name(), QString::number(AppTheme().fieldRadius),
                                 QColor::fromRgba(scheme.surface).name(), QColor::fromRgba(scheme.onSurface).name(),
                                 QColor::fromRgba(scheme.primary).name());
  if (_field->styleSheet() != sheet) _field->setStyleSheet(sheet);
}

void MathEditorDialog::fitField() {
  // The plain layout counts the document's height in lines, wrapped lines included.
  const int lines = std::clamp(int(std::ceil(_field->document()->documentLayout()->documentSize().height())), 2, 5);
  const QFontMetricsF metrics(_field->font());
  const QMargins frame = _field->contentsMargins();
  const int height = int(std::ceil(lines * metrics.lineSpacing() + 2 * _field->document()->documentMargin())) +
                     frame.top() + frame.bottom();
  if (_field->height() != height || _field->minimumHeight() != height) _field->setFixedHeight(height);
}

void openMathEditorDialog(QWidget *parent, const QString &formula, std::function<void(std::optional<QString>)> done) {
  auto *dialog = new MathEditorDialog(viewTexts(parent), formula, parent);
  openBlockDialog(dialog, [dialog, done = std::move(done)](int) { done(dialog->result()); });
  dialog->field()->setFocus();
}
