#include "app/convert/markdown_source_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>

#include "app/convert/md_note_codec.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/app_fonts.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/core/document/document.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"

void replaceBlocksWithMarkdown(EditorState &state, const QString &markdown) {
  Document decoded = Document::fromJson(MdNoteCodec::decode(markdown));
  QList<NodePtr> blocks = decoded.root()->children();
  for (const NodePtr &block : blocks) block->unlink();
  Transaction transaction = state.transaction();
  const QList<NodePtr> old = state.document().root()->children();
  // The new blocks go in first; the transaction moves the later deletions past them.
  if (!blocks.isEmpty()) transaction.insertNodes({0}, blocks, false);
  for (qsizetype i = old.size(); i-- > 0;) transaction.deleteNode(old.at(i));
  state.apply(std::move(transaction));
}

QCoro::Task<bool> showMarkdownSourceDialog(QWidget *parent, EditorState &state) {
  const AppLocalizations &texts = AppLocalizations::of(parent);
  auto *dialog = new QDialog(parent);
  dialog->setWindowTitle(texts.workspaceSourceToggle());
  auto *layout = new QVBoxLayout(dialog);
  auto *text = new QPlainTextEdit(dialog);
  QFont mono(QString::fromLatin1(monoFontFamily));
  mono.setPixelSize(13);
  // Source text shows every character as typed: no ligatures.
  mono.setStyleStrategy(QFont::PreferNoShaping);
  text->setFont(mono);
  text->setFixedWidth(560);
  text->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 20 + 2 * text->frameWidth() + 8);
  text->setPlainText(MdNoteCodec::encode(state.document().toJson()));
  layout->addWidget(text);
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, texts.cancel());
  addFilledButton(buttons, texts.save());
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // The text is taken when Save is pressed, and the dialog goes only after this coroutine has
  // resumed: a dialog deleted on closing could go first, and the wait would never end.
  auto saved = std::make_shared<std::optional<QString>>();
  QObject::connect(dialog, &QDialog::accepted, dialog, [saved, text] { *saved = text->toPlainText(); });
  QPointer<QDialog> guard(dialog);
  dialog->open();
  co_await qCoro(dialog, &QDialog::finished);
  if (guard) guard->deleteLater();
  if (!*saved) co_return false;
  replaceBlocksWithMarkdown(state, **saved);
  co_return true;
}
