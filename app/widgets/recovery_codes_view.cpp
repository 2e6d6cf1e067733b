#include "app/widgets/recovery_codes_view.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <utility>

#include "app/theme/app_fonts.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"

QFont codeFont(int pixelSize) {
  QFont mono(QString::fromLatin1(monoFontFamily));
  mono.setStyleHint(QFont::Monospace);
  if (pixelSize > 0) mono.setPixelSize(pixelSize);
  mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  mono.setStyleStrategy(QFont::PreferNoShaping);
  return mono;
}

QLabel *makeRecoveryCodesLabel(const QStringList &codes, QWidget *parent) {
  // One paragraph per code, so that the lines stand 1.6 apart and a selection copies one code a line.
  QString html;
  for (const QString &code : codes)
    html += QStringLiteral("<p style=\"margin:0; line-height:160%\">%1</p>").arg(code.toHtmlEscaped());
  auto *label = new QLabel(parent);
  label->setObjectName(QStringLiteral("recoveryCodes"));
  label->setTextFormat(Qt::RichText);
  label->setText(html);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setFont(codeFont(15));
  label->setStyleSheet(
      QStringLiteral("QLabel#recoveryCodes { background: palette(midlight); border-radius: 8px; padding: 12px; }"));
  return label;
}

namespace detail_recovery_codes_view {

// The copy icon in the text colour of the moment: a screen that stays open while the theme
// changes (the forced set-up) would keep a dark icon on a dark button otherwise.
class CopyButton final : public QPushButton {
 public:
  CopyButton(const QString &label, QWidget *parent) : QPushButton(label, parent) { paintIcon(); }

 protected:
  void changeEvent(QEvent *event) override {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintIcon();
  }

 private:
  void paintIcon() { setIcon(materialIcon(QStringLiteral("content_copy"), palette().color(QPalette::WindowText), 18)); }
};

}  // namespace detail_recovery_codes_view

QPushButton *makeCopyButton(const QString &label, QString text, std::function<void()> copied, QWidget *parent) {
  auto *button = new detail_recovery_codes_view::CopyButton(label, parent);
  setButtonKind(button, ButtonKind::text);
  QObject::connect(button, &QPushButton::clicked, button, [text = std::move(text), copied = std::move(copied)] {
    QGuiApplication::clipboard()->setText(text);
    if (copied) copied();
  });
  return button;
}
