// Spreadsheets and spanning tables: a full recalculation of a 100 x 26 sheet with 1,000 formulas;
// one edited cell with 100 dependants recalculated and repainted in the editor; a 50 x 20 spanning
// table with merged cells laid out and painted in the viewport; a keystroke in one of its cells up
// to the finished repaint; a note of old tables nested 250 deep opened.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <vector>

#include "app/blocks/app_block_builders.h"
#include "app/blocks/marl_table_commands.h"
#include "app/blocks/marl_table_edits.h"
#include "app/page/note_document.h"
#include "app/table/marl_table_model.h"
#include "app/spreadsheet/cell_ref.h"
#include "app/spreadsheet/recalc.h"
#include "app/spreadsheet/sheet_data.h"
#include "bench/bench_editor.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/extensions/node_extensions.h"

namespace {

// 100 rows x 26 columns: numbers in A..O, and 1,000 formulas in P..Y that add, sum ranges, test
// and chain through each other.
SheetData bigSheet() {
  SheetData sheet;
  sheet.rows = 100;
  sheet.cols = 26;
  for (int r = 0; r < 100; ++r) {
    for (int c = 0; c < 15; ++c) sheet.setCell(CellRef{r, c}.a1(), Cell{QString::number(r * 26 + c), std::nullopt});
    const QString n = QString::number(r + 1), prev = QString::number(std::max(1, r));
    const QStringList formulas = {
        QStringLiteral("=A%1+B%1*2").arg(n),
        QStringLiteral("=SUM(A%1:O%1)").arg(n),
        QStringLiteral("=IF(C%1>100;D%1;E%1)").arg(n),
        QStringLiteral("=AVERAGE(A1:A%1)").arg(n),
        QStringLiteral("=P%1+Q%1-R%1").arg(n),
        QStringLiteral("=T%1/(1+F%1)").arg(n),
        QStringLiteral("=ROUND(U%1;2)").arg(n),
        QStringLiteral("=MAX(P%1:V%1)-MIN(A%1:C%1)").arg(n),
        QStringLiteral("=W%1+X%2").arg(n, prev),
        QStringLiteral("=COUNT(A%1:X%1)").arg(n),
    };
    for (int i = 0; i < 10; ++i) sheet.setCell(CellRef{r, 15 + i}.a1(), Cell{formulas[i], std::nullopt});
  }
  return sheet;
}

void BM_SheetFullRecalc(benchmark::State &state) {
  const SheetData sheet = bigSheet();
  std::vector<double> times;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(recalc(sheet));
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  bench::reportPercentiles(state, times);
}
BENCHMARK(BM_SheetFullRecalc)->Unit(benchmark::kMillisecond);

// An editor with the standard and the application's blocks.
struct AppEditor {
  EditorState state;
  EditorScrollController controller{state};
  FocusNode focus;
  std::unique_ptr<TesselEditor> editor;
  QImage image{1000, 800, QImage::Format_ARGB32_Premultiplied};

  explicit AppEditor(Document document) : state(std::move(document)) {
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.blockBuilders = standardBlockComponentBuilderMap();
    const BlockComponentBuilderMap app = appBlockBuilders();
    for (const auto &[type, builder] : app.entries()) settings.blockBuilders.insert(type, builder);
    settings.characterShortcutEvents = standardCharacterShortcutEvents();
    settings.commandShortcutEvents = {marlTableEnterCommand(), marlTableTabCommand(), marlTableShiftTabCommand()};
    settings.commandShortcutEvents.append(standardCommandShortcutEvents());
    auto style = std::make_shared<EditorStyle>();
    style->padding = QMarginsF(40, 0, 40, 0);
    style->cursorColor = Qt::blue;
    style->selectionColor = QColor(0, 0, 255, 60);
    settings.editorStyle = style;
    editor = std::make_unique<TesselEditor>(std::move(settings));
    editor->resize(image.size());
    frame();
  }
  void frame() {
    QPainter painter(&image);
    editor->viewport()->render(&painter);
    painter.end();
    QCoreApplication::processEvents();
  }
};

// A1 and 100 formulas that depend on it, in a sheet of 100 x 26.
void BM_SheetEditWithDependants(benchmark::State &state) {
  SheetData sheet;
  sheet.rows = 100;
  sheet.cols = 26;
  sheet.setCell(QStringLiteral("A1"), Cell{QStringLiteral("1"), std::nullopt});
  for (int i = 0; i < 100; ++i)
    sheet.setCell(CellRef{i, 1 + i % 10}.a1(), Cell{QStringLiteral("=A1*%1+%2").arg(i).arg(i % 7), std::nullopt});
  AppEditor e(Document(pageNode({Node::create(QStringLiteral("spreadsheet"), sheet.toJson())})));
  const NodePtr node = e.state.getNodeAtPath({0});
  int value = 1;
  for (auto _ : state) {
    SheetData next = SheetData::fromJson(node->attributes());
    next.setCell(QStringLiteral("A1"), Cell{QString::number(++value), std::nullopt});
    Transaction transaction = e.state.transaction();
    transaction.updateNode(node, next.toJson());
    e.state.apply(std::move(transaction));
    e.frame();
  }
}
BENCHMARK(BM_SheetEditWithDependants)->Unit(benchmark::kMillisecond);

// 50 rows x 20 columns of short texts with a merged block every few rows.
NodePtr spanningTable() {
  QList<NodePtr> cells;
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 20; ++c) cells << marlTableCellNode(c, r, {.children = QList<NodePtr>{paragraphNode(QStringLiteral("cel %1.%2").arg(r).arg(c))}});
  NodePtr table = marlTableNode(cells, 20, 50, QList<double>(20, 90));
  for (int r = 0; r + 1 < 50; r += 5) table = marlTableMergeCells(*table, r, r % 20, r + 1, r % 20 + 2);
  return table;
}

void BM_SpanTableViewportFrame(benchmark::State &state) {
  AppEditor e(Document(pageNode({paragraphNode(QStringLiteral("boven")), spanningTable()})));
  BlockView *view = NodeExtensions::context(*e.state.getNodeAtPath({1}), e.state);
  for (auto _ : state) {
    view->markNeedsLayout();
    e.frame();
  }
}
BENCHMARK(BM_SpanTableViewportFrame)->Unit(benchmark::kMillisecond);

void BM_SpanTableKeystroke(benchmark::State &state) {
  AppEditor e(Document(pageNode({paragraphNode(QStringLiteral("boven")), spanningTable()})));
  e.state.updateSelectionWithReason(Selection::collapsed(Position({1, 3, 0}, 3)), SelectionUpdateReason::uiEvent);
  e.frame();
  std::vector<double> times;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(e.editor.get(), &event);
    e.frame();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  bench::reportPercentiles(state, times);
}
BENCHMARK(BM_SpanTableKeystroke)->Iterations(400)->Unit(benchmark::kMillisecond);

// Old tables nested in each other, 250 deep (each a 1 x 1 table whose cell holds the next), read
// into the editor's document: every level is converted, once.
void BM_NestedOldTablesOpen(benchmark::State &state) {
  Json block = Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", "bodem"}}})}}}};
  for (int i = 0; i < 250; ++i) {
    Json cell{{"type", "table/cell"}, {"data", {{"rowPosition", 0}, {"colPosition", 0}}}, {"children", Json::array({std::move(block)})}};
    block = Json{{"type", "table"}, {"data", {{"rowsLen", 1}, {"colsLen", 1}}}, {"children", Json::array({std::move(cell)})}};
  }
  const Json content{{"document", {{"type", "page"}, {"children", Json::array({std::move(block)})}}}};
  for (auto _ : state) benchmark::DoNotOptimize(documentFromContent(content));
}
BENCHMARK(BM_NestedOldTablesOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
