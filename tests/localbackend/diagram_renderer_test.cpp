/*
 * Tests diagram rendering from DiagramRenderer itself up to the HTTP function that offers it.
 * FakeToolTest puts shell scripts in the tool's place, so input, limits and clean-up can be
 * checked without a browser; two tests draw with the installed tool and are skipped without it;
 * the tests on BackendTest send their requests to the server. Renderings are asynchronous: start
 * hands back a slot at once, and qWaitFor keeps the event loop turning until the slot is filled.
 * Which tool the server finds is steered by an environment variable, shared by the whole process,
 * so tests that change it put it back.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <optional>

#include "localbackend/diagram_renderer.h"
#include "tests/localbackend/backend_fixture.h"
#include "tests/support/fake_clock.h"

namespace {

using localbackend::DiagramLimits;
using localbackend::DiagramRenderer;
using localbackend::DiagramTool;

struct Answer {
  int status;
  Json body;
};

// A body that is not JSON becomes a discarded value, which then fails the comparisons instead of
// throwing inside the callback.
Answer answerOf(const localbackend::ServerResponse &response) {
  return {response.status, Json::parse(response.body.toStdString(), nullptr, false)};
}

// Starts a rendering; the answer is there once the reply has come.
std::shared_ptr<std::optional<Answer>> start(DiagramRenderer &renderer, const Json &body,
                                             const QString &user = QStringLiteral("ann")) {
  // The callback shares ownership of the slot, so a late answer still has somewhere to go after a
  // test has dropped its own pointer. An empty slot means not answered yet; a refusal may fill it
  // before render returns.
  auto answer = std::make_shared<std::optional<Answer>>();
  renderer.render(user, body, [answer](const localbackend::ServerResponse &response) { *answer = answerOf(response); });
  return answer;
}

Answer renderNow(DiagramRenderer &renderer, const Json &body, int waitMs = 10'000) {
  const auto answer = start(renderer, body);
  // 0 is no HTTP status, so a rendering that never answers fails the status check of the caller.
  if (!QTest::qWaitFor([&] { return answer->has_value(); }, waitMs)) return {0, Json()};
  return **answer;
}

// A stand-in for the diagram tool: a shell script that gets the runner's arguments
// (--input IN --output OUT --settings SETTINGS), so $2 is the source file, $4 the picture to
// write and $6 the settings.
class FakeToolTest : public ::testing::Test {
 protected:
  // Each call writes a file of its own, tool1.sh, tool2.sh and so on, because one test may hold
  // several tools at once. The file is closed on return, so the script is whole before it is run.
  // /bin/true takes the browser's place: the scripts never start one, but a tool without a browser
  // is refused.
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
  // The script copies its input to its output, so the answer shows exactly which bytes reached the
  // tool.
  DiagramRenderer renderer(tool("cat \"$2\" > \"$4\"\n"));
  const Answer svg = renderNow(renderer, Json{{"code", toStd(source)}});
  ASSERT_EQ(svg.status, 200) << svg.body.dump();
  EXPECT_EQ(svg.body, (Json{{"svg", toStd(source)}}));
  // Without a format the answer is SVG, as text. A PNG is binary and travels through JSON as
  // base64, so it is decoded before it is compared with the source, accents and arrows included.
  const Answer png = renderNow(renderer, Json{{"code", toStd(source)}, {"format", "png"}});
  ASSERT_EQ(png.status, 200) << png.body.dump();
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(png.body["png"].get<std::string>())), source.toUtf8());
}

TEST_F(FakeToolTest, RefusesWhatItCannotDraw) {
  DiagramLimits small;
  small.maxSvgBytes = 1000;
  small.timeLimitMs = 300;
  // Ends with success but writes no picture, so exit code 0 alone must not count as drawn. The
  // cases refused for their input use it too, as they should not get as far as running it.
  const DiagramTool drawsNothing = tool("exit 0\n");
  struct Case {
    const char *what;
    DiagramTool tool;
    Json body;
    int status;
    const char *error;  // a part of the error text
  };
  // The status tells who has to act: 400 and 413 for the request, 501 when the tool is missing or
  // cannot be started, 422 when it ran without giving a usable picture. Sizes are tried one past
  // the limit: 50001 characters against 50000, and 1001 bytes against the 1000 set above.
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
      {"picture too large", tool("head -c 1001 /dev/zero > \"$4\"\n"), Json{{"code", "graph TD"}}, 422, "larger than 1000 bytes"},
      {"runtime does not start", DiagramTool{dir.filePath(QStringLiteral("no-such-runtime")), drawsNothing.script, QStringLiteral("/bin/true")},
       Json{{"code", "graph TD"}}, 501, "does not start"},
  };
  for (const Case &c : cases) {
    DiagramRenderer renderer(c.tool, small);
    const Answer a = renderNow(renderer, c.body);
    EXPECT_EQ(a.status, c.status) << c.what;
    // Only an object with an error text is read; anything else leaves the string empty, which
    // fails the next check.
    const QString error = a.body.is_object() && a.body.contains("error") ? fromStd(a.body["error"].get<std::string>()) : QString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.what << ": " << error.toStdString();
    // The failing script writes two lines to stderr. The first is meant for the user, while the
    // stack line "at parse" must not reach the client.
    EXPECT_FALSE(error.contains(QLatin1String("at parse"))) << c.what;
  }
}

// Whether a process runs: it is there and has not ended (a zombie has).
bool runs(const QByteArray &pid) {
  QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
  // An empty pid would make the path /proc//stat, which is the existing file /proc/stat, and the
  // process would seem to run.
  if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray fields = stat.readAll();
  // The name of the program stands in parentheses and may hold spaces or parentheses itself, so
  // the last one is looked for. In "123 (sleep) S 1" the state is the letter two places after it,
  // here S.
  return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
}

TEST_F(FakeToolTest, NothingOfARenderingOutlivesItsEnd) {
  // As the browser does, the tool starts a process in a session of its own, detached from the tool
  // (its parent ends at once), and notes its pid and the rendering's folder; then it goes on.
  const QString noted = dir.filePath(QStringLiteral("noted"));
  // The note is written under another name and then moved, so the test never reads half of it. The
  // trailing && of the shell keeps the move from happening if the note could not be written.
  const QByteArray startsOne = "( setsid sleep 60 & echo \"$! $PWD\" > '" + noted.toUtf8() + ".part' ) && mv '" +
                               noted.toUtf8() + ".part' '" + noted.toUtf8() + "'\n";
  // The four ways a rendering can end; the last two leave nobody to answer, so their status is not
  // used.
  enum class End { answer, timeLimit, clientGone, serverGone };
  struct Case {
    const char *what;
    const char *then;
    End end;
    int status;  // of the answer, when one is sent
  };
  const Case cases[] = {
      {"draws", "cat \"$2\" > \"$4\"\n", End::answer, 200},
      {"fails", "exit 1\n", End::answer, 422},
      {"outlasts the time limit", "exec sleep 60\n", End::timeLimit, 504},
      {"loses its client", "exec sleep 60\n", End::clientGone, 0},
      {"loses its server", "exec sleep 60\n", End::serverGone, 0},
  };
  for (const Case &c : cases) {
    // The note of the case before would otherwise satisfy the wait below before this tool has
    // started.
    QFile::remove(noted);
    // The renderer takes its time from this clock, so the limit is reached by moving the clock and
    // not by waiting for it.
    FakeClock clock;
    auto renderer = std::make_unique<DiagramRenderer>(tool(startsOne + c.then), DiagramLimits{}, &clock);
    // Stands for the connection of the client: render gets it as its last argument, and destroying
    // it means that the client has gone.
    auto client = std::make_unique<QObject>();
    std::optional<Answer> answer;
    renderer->render(QStringLiteral("ann"), Json{{"code", "graph TD"}},
                     [&](const localbackend::ServerResponse &response) { answer = answerOf(response); }, client.get());
    // The rendering is ended only once the detached process is known to run; ended sooner, the
    // case could pass with nothing to clean up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(noted); }, 10'000)) << c.what;
    QFile file(noted);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
    const QList<QByteArray> pidAndFolder = file.readAll().trimmed().split(' ');
    // Also guards the two lookups below, should the note hold something other than a pid and a
    // folder.
    ASSERT_EQ(pidAndFolder.size(), 2) << c.what;
    const QByteArray &pid = pidAndFolder[0];
    const QString folder = QString::fromUtf8(pidAndFolder[1]);
    switch (c.end) {
      case End::answer:
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10'000)) << c.what;
        break;
      case End::timeLimit:
        // The renderer was made with default limits, so this moves the clock by exactly its time
        // limit, and a 504 is due.
        clock.advance(DiagramLimits{}.timeLimitMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10'000)) << c.what;
        break;
      case End::clientGone:
        client.reset();
        // Nobody gets an answer to wait for here, so running() falling to 0 marks the end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return renderer->running() == 0; }, 10'000)) << c.what;
        EXPECT_FALSE(answer.has_value()) << c.what;
        break;
      case End::serverGone:
        // The destructor has to finish the clean-up itself: the checks below follow without
        // another turn of the event loop.
        renderer.reset();
        EXPECT_FALSE(answer.has_value()) << c.what;
        break;
    }
    if (answer) {
      EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body.dump();
    }
    // Whatever ended it: by then the process the tool left and the rendering's folder are gone.
    EXPECT_FALSE(runs(pid)) << c.what;
    EXPECT_FALSE(QFileInfo::exists(folder)) << c.what;
    // If the check above failed, the sleep is ended here, so a failing test does not leave it on
    // the machine.
    if (runs(pid)) ::kill(pid.toInt(), SIGKILL);
  }
}

TEST_F(FakeToolTest, TheToolGetsTheSourceWithoutItsDirectivesAndTheServersSettings) {
  const QString settings = dir.filePath(QStringLiteral("settings.json"));
  // The settings are copied out of the rendering's folder because that folder is gone once the
  // answer is there.
  DiagramRenderer renderer(tool("cat \"$2\" > \"$4\"\ncp \"$6\" '" + settings.toUtf8() + "'\n"));
  struct Case {
    const char *what;
    const char *source;
    const char *handedOver;
  };
  // A directive runs from %%{ to }%%, over several lines if need be, and only that text goes: the
  // line break after it stays, which is why two of the results begin with an empty line. One left
  // open is cut to the end of the source. A comment has no brace after %% and is kept.
  const Case cases[] = {
      {"init directive", "%%{init: {\"themeCSS\": \".a { background: url(file:///etc/x.png) }\"}}%%\ngraph TD\n  A --> B",
       "\ngraph TD\n  A --> B"},
      {"two directives, one over lines", "%%{ init: {\n \"theme\": \"dark\" } }%%\ngraph TD\n%%{wrap}%%\n  A --> B",
       "\ngraph TD\n\n  A --> B"},
      {"directive left open", "graph TD\n  A --> B\n%%{init: {\"themeCSS\": \"x\"", "graph TD\n  A --> B\n"},
      {"comments stay", "graph TD\n  %% a comment\n  A --> B", "graph TD\n  %% a comment\n  A --> B"},
  };
  for (const Case &c : cases) {
    const Answer a = renderNow(renderer, Json{{"code", c.source}});
    ASSERT_EQ(a.status, 200) << c.what << ": " << a.body.dump();
    EXPECT_EQ(a.body["svg"], c.handedOver) << c.what;
  }
  QFile file(settings);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Each rendering copied its settings over the last, so the file holds those of the final case.
  const Json config = Json::parse(file.readAll().toStdString(), nullptr, false)["mermaid"];
  EXPECT_EQ(config["securityLevel"], "strict");
  // Mermaid lets a diagram change its own configuration except for the keys listed under secure.
  // securityLevel has to be among them, or a diagram could lower the strict level checked above.
  for (const char *key : {"themeCSS", "fontFamily", "securityLevel"})
    EXPECT_NE(std::find(config["secure"].begin(), config["secure"].end(), Json(key)), config["secure"].end()) << key;
}

TEST_F(FakeToolTest, RenderingsRunBesideEachOtherWithinTheirLimits) {
  // The tool draws once it is let go.
  const QString release = dir.filePath(QStringLiteral("release"));
  // Two for each user and three in all. Ann's third is refused with 429 though one place is still
  // free; bob takes that place, and carl gets 503 though he has nothing running.
  DiagramLimits limits;
  limits.maxPerUser = 2;
  limits.maxAtOnce = 3;
  DiagramRenderer renderer(
      tool("while [ ! -f '" + release.toUtf8() + "' ]; do sleep 0.02; done\ncat \"$2\" > \"$4\"\n"), limits);
  const Json body{{"code", "graph TD"}};
  const auto ann1 = start(renderer, body, QStringLiteral("ann"));
  const auto ann2 = start(renderer, body, QStringLiteral("ann"));
  const auto ann3 = start(renderer, body, QStringLiteral("ann"));
  const auto bob = start(renderer, body, QStringLiteral("bob"));
  const auto carl = start(renderer, body, QStringLiteral("carl"));
  // The refusals come at once; the others wait for the tool, and nothing waits for them.
  ASSERT_TRUE(ann3->has_value());
  EXPECT_EQ((*ann3)->status, 429);
  ASSERT_TRUE(carl->has_value());
  EXPECT_EQ((*carl)->status, 503);
  EXPECT_FALSE(ann1->has_value());
  EXPECT_FALSE(ann2->has_value());
  EXPECT_FALSE(bob->has_value());
  EXPECT_EQ(renderer.running(), 3);
  // Opening for writing creates the empty file that the scripts look for every 0.02 seconds; its
  // content does not matter.
  QFile(release).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ann1->has_value() && ann2->has_value() && bob->has_value(); }, 10'000));
  for (const auto &answer : {ann1, ann2, bob}) EXPECT_EQ((*answer)->status, 200) << (*answer)->body.dump();
  // Checked without waiting again: a rendering has to be off the count by the time its answer is
  // given.
  EXPECT_EQ(renderer.running(), 0);
  // Done renderings count no longer.
  EXPECT_EQ(renderNow(renderer, body).status, 200);
}

TEST(DiagramRenderer, DrawsASmallDiagramWhenTheToolIsInstalled) {
  const DiagramTool installed = DiagramTool::installed();
  if (!installed.complete())
    GTEST_SKIP() << "the diagram renderer or chromium is not installed here (scripts/setup.sh installs both)";
  // Room for a browser that starts slowly on a busy machine: this checks the drawing, not the limit.
  DiagramLimits patient;
  patient.timeLimitMs = 120'000;
  DiagramRenderer renderer(installed, patient);
  const Json source = "graph TD\n  A[Start] --> B[Eind]";
  // The wait is as long as the renderer's own limit, since the usual 10 seconds would give up
  // before a slow browser does.
  const Answer svg = renderNow(renderer, Json{{"code", source}}, patient.timeLimitMs);
  ASSERT_EQ(svg.status, 200) << svg.body.dump().substr(0, 300);
  const QString text = fromStd(svg.body["svg"].get<std::string>());
  EXPECT_TRUE(text.startsWith(QLatin1String("<svg"))) << text.left(100).toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("Eind")));
  const Answer png = renderNow(renderer, Json{{"code", source}, {"format", "png"}}, patient.timeLimitMs);
  ASSERT_EQ(png.status, 200) << png.body.dump().substr(0, 300);
  // The first bytes of any PNG file, so this tells a real picture from an error text that was
  // encoded.
  EXPECT_TRUE(QByteArray::fromBase64(QByteArray::fromStdString(png.body["png"].get<std::string>())).startsWith("\x89PNG\r\n"));
  // The arrow leads nowhere, which the real tool reports as an error in the source.
  const Answer broken = renderNow(renderer, Json{{"code", "graph TD\n  A -->"}}, patient.timeLimitMs);
  EXPECT_EQ(broken.status, 422) << broken.body.dump().substr(0, 300);
}

// A picture of one colour that appears nowhere in a drawn diagram.
constexpr QRgb foreignColour = qRgb(255, 0, 0);

// Made in memory, so the same bytes can be stored as a file, served over HTTP and written into a
// source as a data URL.
QByteArray foreignPicture() {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(foreignColour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Counts exact matches only. An answer without a picture gives an empty image and thus 0, so the
// caller must have checked the status first.
int pixelsOfForeignColour(const Json &answer) {
  QImage image;
  image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(answer.value("png", std::string()))), "PNG");
  // Brings each picture to the format the colour constant fits, with full alpha, so that pixels
  // can be compared as plain numbers.
  image = image.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == foreignColour;
  return count;
}

TEST(DiagramRenderer, DrawsNothingFromOutsideTheSourceWhenTheToolIsInstalled) {
  const DiagramTool installed = DiagramTool::installed();
  if (!installed.complete())
    GTEST_SKIP() << "the diagram renderer or chromium is not installed here (scripts/setup.sh installs both)";
  QTemporaryDir dir;
  const QString picturePath = dir.filePath(QStringLiteral("stored.png"));
  QFile pictureFile(picturePath);
  ASSERT_TRUE(pictureFile.open(QIODevice::WriteOnly));
  pictureFile.write(foreignPicture());
  // Closing writes the buffered bytes out, so a browser that did open the file would find a whole
  // picture.
  pictureFile.close();
  // An address on this machine that serves the same picture and counts who asks.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int connections = 0;
  // The server lives in this thread and answers while qWaitFor runs the event loop. It sends a
  // real picture, so a fetch would show in the drawing as well as in the count.
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *socket = server.nextPendingConnection()) {
      ++connections;
      const QByteArray picture = foreignPicture();
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(picture.size()) +
                    "\r\nConnection: close\r\n\r\n" + picture);
      // Closes only after the pending bytes have been sent.
      socket->disconnectFromHost();
    }
  });
  const std::string file = QUrl::fromLocalFile(picturePath).toString().toStdString();
  const std::string http = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/stored.png";
  // Left open after url( so that each case can add its address and close the rule. The minimum
  // size gives the label an area of 60 by 30 pixels in which a loaded background would be seen.
  const std::string labelStyle = ".nodeLabel { display: inline-block; min-width: 60px; min-height: 30px; background-image: url(";
  const std::string dataUrl = "data:image/png;base64," + foreignPicture().toBase64().toStdString();
  struct Case {
    const char *what;
    std::string source;
    const char *format;
  };
  // Three ways to bring a picture in: theme CSS, from a directive or from front matter, an inline
  // data URL, and an address on this machine. The style case is asked for as SVG too, where a
  // picture might only be referred to and not drawn.
  const std::vector<Case> cases = {
      {"init directive with theme CSS", "%%{init: {\"themeCSS\": \"" + labelStyle + file + "); }\"}}%%\ngraph TD\n  A[Start] --> B[Eind]", "png"},
      {"init directive with theme CSS, as SVG", "%%{init: {\"themeCSS\": \"" + labelStyle + file + "); }\"}}%%\ngraph TD\n  A[Start] --> B[Eind]", "svg"},
      {"front matter with theme CSS", "---\nconfig:\n  themeCSS: \"" + labelStyle + file + "); }\"\n---\ngraph TD\n  A[Start] --> B[Eind]", "png"},
      {"inline picture in a label", "graph TD\n  A[\"<img src='" + dataUrl + "' width='60' height='30'>\"] --> B[Eind]", "png"},
      {"picture from an address in a label", "graph TD\n  A[\"<img src='" + http + "' width='60' height='30'>\"] --> B[Eind]", "png"},
  };
  DiagramLimits patient;
  patient.timeLimitMs = 120'000;
  // All cases render side by side. There is room for each of them in all, and each gets a user
  // name of its own below, so the limit for one user does not refuse them either.
  patient.maxAtOnce = int(cases.size());
  DiagramRenderer renderer(installed, patient);
  std::vector<std::shared_ptr<std::optional<Answer>>> answers;
  for (std::size_t i = 0; i < cases.size(); ++i)
    answers.push_back(start(renderer, Json{{"code", cases[i].source}, {"format", cases[i].format}}, QString::number(i)));
  // Waits 10 seconds past the time limit, so a rendering that runs out of time still gives its
  // answer, and the status check names the case.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(answers.begin(), answers.end(), [](const auto &a) { return a->has_value(); }); },
                              patient.timeLimitMs + 10'000));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Answer &a = **answers[i];
    ASSERT_EQ(a.status, 200) << cases[i].what << ": " << a.body.dump().substr(0, 300);
    // A PNG is judged by its pixels, an SVG by whether the name of the stored file appears in its
    // text.
    if (std::string(cases[i].format) == "png") EXPECT_EQ(pixelsOfForeignColour(a.body), 0) << cases[i].what;
    else EXPECT_EQ(a.body["svg"].get<std::string>().find("stored.png"), std::string::npos) << cases[i].what;
  }
  // Also catches a picture that was fetched but did not end up in the drawing.
  EXPECT_EQ(connections, 0);
}

// The installed tool as the server finds it, replaced by a stand-in that notes its folder ("started")
// and copies the source once it is let go (a file appears), so a rendering lasts as long as a test
// wants.
class SlowDiagramToolTest : public BackendTest {
 protected:
  void SetUp() override {
    if (DiagramTool::installed().runtime.isEmpty() || DiagramTool::installed().browser.isEmpty())
      GTEST_SKIP() << "node or chromium is not installed here";
    // qgetenv gives a null array for a variable that is not set, which lets TearDown tell that
    // from one set to nothing.
    saved = qgetenv("MARLOWEN_DIAGRAM_RENDERER_DIR");
    qputenv("MARLOWEN_DIAGRAM_RENDERER_DIR", dir.path().toUtf8());
    const QString cli = dir.filePath(QStringLiteral("node_modules/@mermaid-js/mermaid-cli/src"));
    QDir().mkpath(cli);
    // Runs as a module and as a script alike.
    const QByteArray script =
        "const release = '" + dir.filePath(QStringLiteral("release")).toUtf8() + "';\n"
        "import('node:fs').then(({default: fs}) => {\n"
        "  fs.writeFileSync('" + dir.filePath(QStringLiteral("started")).toUtf8() + "', process.cwd());\n"
        "  const arg = (name) => process.argv[process.argv.indexOf(name) + 1];\n"
        "  setInterval(() => { if (fs.existsSync(release)) { fs.copyFileSync(arg('--input'), arg('--output')); process.exit(0); } }, 20);\n"
        "});\n";
    for (const QString &path : QStringList{dir.filePath(QStringLiteral("render.mjs")), cli + QStringLiteral("/index.js"), cli + QStringLiteral("/cli.js")}) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(script);
    }
    BackendTest::SetUp();
  }
  void TearDown() override {
    BackendTest::TearDown();
    if (saved.isNull()) qunsetenv("MARLOWEN_DIAGRAM_RENDERER_DIR");
    else qputenv("MARLOWEN_DIAGRAM_RENDERER_DIR", saved);
  }

  // Returns without waiting, unlike call, so that a test can have several renderings open at once.
  // The \n in the raw string is two characters, which JSON turns into a line break. The reply
  // belongs to the network manager; tests release it sooner with deleteLater.
  QNetworkReply *startRender(const User &user) {
    QNetworkRequest request(QUrl(backend->baseUrl().toString() + QStringLiteral("/functions/v1/mermaid-render")));
    request.setRawHeader("apikey", backend->apiKey().toUtf8());
    request.setRawHeader("Authorization", "Bearer " + user.token.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    return network->post(request, QByteArray(R"({"code": "graph TD\n  A --> B"})"));
  }

  void release() { QFile(dir.filePath(QStringLiteral("release"))).open(QIODevice::WriteOnly); }

  QTemporaryDir dir;
  QByteArray saved;
};

TEST_F(SlowDiagramToolTest, OtherRequestsAreAnsweredWhileADiagramRenders) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  QNetworkReply *first = startRender(ann);
  QNetworkReply *second = startRender(ann);
  QNetworkReply *bobs = startRender(bob);
  // call runs the event loop, which also sends the three posts on their way. If rendering held up
  // the server, this would not return, as the tool is let go only further down.
  const HttpAnswer signIn = call("POST", "/auth/v1/token?grant_type=password",
                                 Json{{"email", "bob@example.org"}, {"password", "secret-pass"}});
  EXPECT_EQ(signIn.status, 200) << signIn.body.toStdString();
  const HttpAnswer read = call("GET", "/rest/v1/notes?select=id", Json(), {}, ann.token);
  EXPECT_EQ(read.status, 200) << read.body.toStdString();
  // A third at once is one too many for ann; bob's own goes on.
  const HttpAnswer third = call("POST", "/functions/v1/mermaid-render", Json{{"code", "graph TD"}}, {}, ann.token);
  EXPECT_EQ(third.status, 429) << third.body.toStdString();
  // Still open after four requests have been answered, which shows that those did not wait for the
  // drawings.
  EXPECT_FALSE(first->isFinished());
  EXPECT_FALSE(second->isFinished());
  EXPECT_FALSE(bobs->isFinished());
  release();
  for (QNetworkReply *reply : {first, second, bobs}) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10'000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(Json::parse(reply->readAll().toStdString(), nullptr, false), (Json{{"svg", "graph TD\n  A --> B"}}));
    reply->deleteLater();
  }
}

TEST_F(SlowDiagramToolTest, ARenderingEndsWhenItsClientLeaves) {
  const User ann = signUp("ann@example.org");
  QNetworkReply *reply = startRender(ann);
  QString folder;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QFile started(dir.filePath(QStringLiteral("started")));
    folder = started.open(QIODevice::ReadOnly) ? QString::fromUtf8(started.readAll()) : QString();
    return !folder.isEmpty();
  }, 10'000));
  // Closes the connection while the rendering is held, since release is never called in this test.
  // The folder can therefore only go because the client left.
  reply->abort();
  reply->deleteLater();
  // Its tool and its folder go at once, not when the time limit is reached.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, 10'000)) << folder.toStdString();
}

// Adds nothing to BackendTest but a suite name, and needs no installed tool.
class DiagramFunctionTest : public BackendTest {};

TEST_F(DiagramFunctionTest, WithoutTheToolTheAnswerIsAClearRefusal) {
  const QByteArray saved = qgetenv("MARLOWEN_DIAGRAM_RENDERER_DIR");
  // The temporary object is destroyed at the end of this statement and takes its folder with it,
  // so the variable names a path where no tool can be found.
  qputenv("MARLOWEN_DIAGRAM_RENDERER_DIR", QTemporaryDir().path().toUtf8());
  const User ann = signUp("ann@example.org");
  const HttpAnswer a = call("POST", "/functions/v1/mermaid-render", Json{{"code", "graph TD"}}, {}, ann.token);
  // Put back before the answer is looked at, so that a check that fails or throws cannot leave the
  // changed value to later tests.
  if (saved.isNull()) qunsetenv("MARLOWEN_DIAGRAM_RENDERER_DIR");
  else qputenv("MARLOWEN_DIAGRAM_RENDERER_DIR", saved);
  EXPECT_EQ(a.status, 501);
  EXPECT_TRUE(fromStd(a.json()["error"].get<std::string>()).contains(QLatin1String("not installed"))) << a.body.toStdString();
}

}  // namespace
