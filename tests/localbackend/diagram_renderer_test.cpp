#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "localbackend/diagram_renderer.h"
#include "tests/localbackend/backend_fixture.h"

namespace {

using localbackend::DiagramLimits;
using localbackend::DiagramRenderer;
using localbackend::DiagramTool;

struct Answer {
  int status;
  Json body;
};

Answer answerOf(const localbackend::ServerResponse &response) {
  return {response.status, Json::parse(response.body.toStdString(), nullptr, false)};
}

// A stand-in for the diagram tool: a shell script that gets the tool's arguments
// (--quiet --input IN --output OUT ...), so $3 is the source file and $5 the picture to write.
class FakeToolTest : public ::testing::Test {
 protected:
  DiagramTool tool(const QByteArray &script) {
    const QString path = dir.filePath(QStringLiteral("tool%1.sh").arg(++scripts));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    return DiagramTool{QStringLiteral("/bin/sh"), path, QStringLiteral("/bin/true")};
  }

  QTemporaryDir dir;
  int scripts = 0;
};

TEST_F(FakeToolTest, HandsTheSourceOverAsAFileAndAnswersBothShapes) {
  // Text a shell would act on, had it come anywhere near a command line.
  const QString source = QStringLiteral("graph TD\n  A[\"$(touch pwned)\"] --> B['; rm -rf ~ `id`]\n  é → ✓");
  const DiagramRenderer renderer(tool("cat \"$3\" > \"$5\"\n"));
  const Answer svg = answerOf(renderer.render(Json{{"code", toStd(source)}}));
  ASSERT_EQ(svg.status, 200) << svg.body.dump();
  EXPECT_EQ(svg.body, (Json{{"svg", toStd(source)}}));
  const Answer png = answerOf(renderer.render(Json{{"code", toStd(source)}, {"format", "png"}}));
  ASSERT_EQ(png.status, 200) << png.body.dump();
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(png.body["png"].get<std::string>())), source.toUtf8());
}

TEST_F(FakeToolTest, RefusesWhatItCannotDraw) {
  DiagramLimits small;
  small.maxSvgBytes = 1000;
  small.timeLimitMs = 300;
  const DiagramTool drawsNothing = tool("exit 0\n");
  struct Case {
    const char *what;
    DiagramTool tool;
    Json body;
    int status;
    const char *error;  // a part of the error text
  };
  const Case cases[] = {
      {"no source", drawsNothing, Json::object(), 400, "\"code\""},
      {"source not text", drawsNothing, Json{{"code", 5}}, 400, "\"code\""},
      {"blank source", drawsNothing, Json{{"code", " \n "}}, 400, "\"code\""},
      {"unknown format", drawsNothing, Json{{"code", "graph TD"}, {"format", "gif"}}, 400, "\"format\""},
      {"source too long", drawsNothing, Json{{"code", std::string(50'001, 'a')}}, 413, "longer than 50000"},
      {"no browser", DiagramTool{drawsNothing.runtime, drawsNothing.script, {}}, Json{{"code", "graph TD"}}, 501, "not installed"},
      {"no tool", DiagramTool{}, Json{{"code", "graph TD"}}, 501, "not installed"},
      {"tool fails", tool("echo 'Error: Parse error on line 2:' >&2\necho '    at parse (x.js:1:1)' >&2\nexit 1\n"),
       Json{{"code", "graph TD"}}, 422, "rendered: Error: Parse error on line 2:"},
      {"tool draws nothing", drawsNothing, Json{{"code", "graph TD"}}, 422, "could not be rendered"},
      {"picture too large", tool("head -c 1001 /dev/zero > \"$5\"\n"), Json{{"code", "graph TD"}}, 422, "larger than 1000 bytes"},
  };
  for (const Case &c : cases) {
    const Answer a = answerOf(DiagramRenderer(c.tool, small).render(c.body));
    EXPECT_EQ(a.status, c.status) << c.what;
    const QString error = a.body.is_object() && a.body.contains("error") ? fromStd(a.body["error"].get<std::string>()) : QString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.what << ": " << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("at parse"))) << c.what;
  }
}

TEST_F(FakeToolTest, ATooSlowToolIsStoppedWithWhatItStarted) {
  // The tool starts a child (as the real one starts its browser) and waits for it.
  const QString childPid = dir.filePath(QStringLiteral("child.pid"));
  DiagramLimits limits;
  limits.timeLimitMs = 300;
  const DiagramRenderer renderer(tool("sleep 60 &\necho $! > '" + childPid.toUtf8() + "'\nwait\n"), limits);
  QElapsedTimer timer;
  timer.start();
  const Answer a = answerOf(renderer.render(Json{{"code", "graph TD"}}));
  EXPECT_EQ(a.status, 504);
  EXPECT_LT(timer.elapsed(), 10'000);
  QFile pidFile(childPid);
  ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
  const QByteArray pid = pidFile.readAll().trimmed();
  ASSERT_FALSE(pid.isEmpty());
  // The kill is delivered when the child next runs: it is soon gone, or a zombie nobody reaps.
  const auto running = [&] {
    QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return !running(); }, 5000));
}

TEST(DiagramRenderer, DrawsASmallDiagramWhenTheToolIsInstalled) {
  const DiagramTool installed = DiagramTool::installed();
  if (!installed.complete())
    GTEST_SKIP() << "the diagram renderer or chromium is not installed here (scripts/setup.sh installs both)";
  // Room for a browser that starts slowly on a busy machine: this checks the drawing, not the limit.
  DiagramLimits patient;
  patient.timeLimitMs = 120'000;
  const DiagramRenderer renderer(installed, patient);
  const Json source = "graph TD\n  A[Start] --> B[Eind]";
  const Answer svg = answerOf(renderer.render(Json{{"code", source}}));
  ASSERT_EQ(svg.status, 200) << svg.body.dump().substr(0, 300);
  const QString text = fromStd(svg.body["svg"].get<std::string>());
  EXPECT_TRUE(text.startsWith(QLatin1String("<svg"))) << text.left(100).toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("Eind")));
  const Answer png = answerOf(renderer.render(Json{{"code", source}, {"format", "png"}}));
  ASSERT_EQ(png.status, 200) << png.body.dump().substr(0, 300);
  EXPECT_TRUE(QByteArray::fromBase64(QByteArray::fromStdString(png.body["png"].get<std::string>())).startsWith("\x89PNG\r\n"));
  const Answer broken = answerOf(renderer.render(Json{{"code", "graph TD\n  A -->"}}));
  EXPECT_EQ(broken.status, 422) << broken.body.dump().substr(0, 300);
}

class DiagramFunctionTest : public BackendTest {};

TEST_F(DiagramFunctionTest, WithoutTheToolTheAnswerIsAClearRefusal) {
  const QByteArray saved = qgetenv("MARLOWEN_DIAGRAM_RENDERER_DIR");
  qputenv("MARLOWEN_DIAGRAM_RENDERER_DIR", QTemporaryDir().path().toUtf8());
  const User ann = signUp("ann@example.org");
  const HttpAnswer a = call("POST", "/functions/v1/mermaid-render", Json{{"code", "graph TD"}}, {}, ann.token);
  if (saved.isNull()) qunsetenv("MARLOWEN_DIAGRAM_RENDERER_DIR");
  else qputenv("MARLOWEN_DIAGRAM_RENDERER_DIR", saved);
  EXPECT_EQ(a.status, 501);
  EXPECT_TRUE(fromStd(a.json()["error"].get<std::string>()).contains(QLatin1String("not installed"))) << a.body.toStdString();
}

}  // namespace
