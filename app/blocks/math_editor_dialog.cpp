#include "app/blocks/math_editor_dialog.h"

#include <QDialogButtonBox>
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
#include "app/theme/button_kind.h"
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
  const QFontMetricsF metrics(mono);
  _field->setMinimumHeight(int(metrics.lineSpacing() * 2 + 16));
  _field->setMaximumHeight(int(metrics.lineSpacing() * 5 + 16));
  column->addWidget(_field);

  auto *heading = new QLabel(texts.mathPreview(), content);
  QFont bold = heading->font();
  bold.setWeight(QFont::DemiBold);
  heading->setFont(bold);
  column->addWidget(heading);
  _preview = new MathPreviewWidget(texts, content);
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

void openMathEditorDialog(QWidget *parent, const QString &formula, std::function<void(std::optional<QString>)> done) {
  auto *dialog = new MathEditorDialog(viewTexts(parent), formula, parent);
  openBlockDialog(dialog, [dialog, done = std::move(done)](int) { done(dialog->result()); });
  dialog->field()->setFocus();
}
