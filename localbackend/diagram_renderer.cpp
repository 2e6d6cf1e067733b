#include "localbackend/diagram_renderer.h"

#include "localbackend/edge_functions.h"
#include "localbackend/kept_process.h"
#include "engine/infra/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <sys/types.h>
#include <unistd.h>

namespace localbackend {

namespace detail_diagram_renderer {

QString existingFile(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString(); }

// How the runner starts the browser: headless, without the sandbox when we run as root (chromium
// refuses to start as root otherwise), and without the browser's own background traffic.
Json browserOptions(const QString &browser) {
  Json args = Json::array();
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("--disable-background-networking");
  return Json{{"executablePath", toStd(browser)}, {"headless", true}, {"args", args}};
}

// The diagram tool's configuration is the server's: the strict security level (labels are
// sanitised, no scripts or click handlers), and none of the keys that carry CSS may be set by the
// diagram itself (front matter included), as CSS can reach files and addresses.
Json diagramConfig() {
  return Json{{"securityLevel", "strict"},
              {"secure", Json::array({"secure", "securityLevel", "startOnLoad", "maxTextSize", "suppressErrorRendering",
                                      "maxEdges", "themeCSS", "fontFamily", "altFontFamily"})}};
}

bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The start of what the tool said about its failure (a syntax error names the line), without the
// stack trace that follows it.
QString failureText(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines;
  for (const QString &line : QString::fromUtf8(file.read(2000)).split(QLatin1Char('\n'))) {
    if (line.trimmed().startsWith(QLatin1String("at "))) break;
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
  }
  return lines.join(QLatin1Char(' ')).left(400);
}

ServerResponse notAvailable(const QString &why) {
  return functionError(501, QStringLiteral("mermaid-render is not available on the local backend: ") + why);
}

}  // namespace detail_diagram_renderer

using namespace detail_diagram_renderer;

QString withoutDirectives(const QString &source) {
  // As the tool reads them: from "%%{" to the next "}%%", or to the end when none follows.
  static const QRegularExpression directive(QStringLiteral("%%\\{.*?(?:\\}%%|$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
  return QString(source).remove(directive);
}

DiagramTool DiagramTool::installed() {
  QString dir = qEnvironmentVariable("MARLOWEN_DIAGRAM_RENDERER_DIR");
  if (dir.isEmpty()) dir = QStringLiteral("/usr/local/lib/marlowen/diagram-renderer");
  DiagramTool tool;
  tool.runtime = QStandardPaths::findExecutable(QStringLiteral("node"));
  // The runner needs the tool beside it.
  if (QFileInfo(dir + QStringLiteral("/node_modules/@mermaid-js/mermaid-cli/src/index.js")).isFile())
    tool.script = existingFile(dir + QStringLiteral("/render.mjs"));
  tool.browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
  return tool;
}

bool DiagramTool::complete() const { return !runtime.isEmpty() && !script.isEmpty() && !browser.isEmpty(); }

// One run of the tool: its process, the private folder everything it writes goes into, and the
// timer that ends it.
class DiagramRenderer::Rendering {
 public:
  Rendering(QString user, QString pictureFormat, Reply answer, Clock &clock)
      : userId(std::move(user)), format(std::move(pictureFormat)), reply(std::move(answer)), timer(clock.createTimer()) {}

  // Over once the tool and all it started have ended (the process's keeper sees to that).
  void stop() {
    if (process) process->stop();
  }

  QString filePath(const char *name) const { return work.filePath(QString::fromLatin1(name)); }

  QString userId;
  QString format;
  Reply reply;
  QTemporaryDir work;
  // Destroyed before the folder: its processes end first.
  std::unique_ptr<KeptProcess> process;
  int exitCode = 0;
  // Also the context of the connections that stop the rendering: they end with it.
  std::unique_ptr<ClockTimer> timer;
  bool timedOut = false;
  bool clientGone = false;
};

DiagramRenderer::DiagramRenderer(DiagramLimits limits, Clock *clock)
    : _limits(limits), _clock(clock ? *clock : Clock::system()) {}

DiagramRenderer::DiagramRenderer(DiagramTool tool, DiagramLimits limits, Clock *clock)
    : _tool(std::move(tool)), _limits(limits), _clock(clock ? *clock : Clock::system()) {}

DiagramRenderer::~DiagramRenderer() = default;

void DiagramRenderer::render(const QString &userId, const Json &body, Reply reply, QObject *client) {
  const auto code = body.find("code");
  if (code == body.end() || !code->is_string() || fromStd(code->get<std::string>()).trimmed().isEmpty())
    return reply(functionError(400, QStringLiteral("\"code\" must be the diagram's source text")));
  const QString source = fromStd(code->get<std::string>());
  const auto formatField = body.find("format");
  const QString format = formatField == body.end() || !formatField->is_string() ? QStringLiteral("svg")
                                                                                 : fromStd(formatField->get<std::string>());
  if (format != QLatin1String("svg") && format != QLatin1String("png"))
    return reply(functionError(400, QStringLiteral("\"format\" must be \"svg\" or \"png\"")));
  if (source.size() > _limits.maxSourceLength)
    return reply(functionError(413, QStringLiteral("The diagram's source is longer than %1 characters").arg(_limits.maxSourceLength)));
  const DiagramTool tool = _tool ? *_tool : DiagramTool::installed();
  if (!tool.complete())
    return reply(notAvailable(QStringLiteral("the diagram renderer or chromium is not installed (scripts/setup.sh installs both)")));
  if (_runningPerUser.value(userId) >= _limits.maxPerUser)
    return reply(functionError(429, QStringLiteral("At most %1 diagrams of yours are rendered at once; try again when one is done")
                                        .arg(_limits.maxPerUser)));
  if (running() >= _limits.maxAtOnce)
    return reply(functionError(503, QStringLiteral("The diagram renderer is busy; try again shortly")));

  // Everything the tool and its browser write (profile, caches, the picture) stays in one folder
  // that goes when the rendering is done.
  auto rendering = std::make_unique<Rendering>(userId, format, std::move(reply), _clock);
  Rendering *const r = rendering.get();
  if (!r->work.isValid()) return r->reply(functionError(500, QStringLiteral("No room to render the diagram")));
  const QString input = r->filePath("diagram.mmd");
  const QString output = r->filePath(format == QLatin1String("png") ? "diagram.png" : "diagram.svg");
  const QString settingsFile = r->filePath("settings.json");
  // Twice the pixels, so the picture stays sharp on high-density screens and in print.
  const Json settings{{"browser", browserOptions(tool.browser)},
                      {"mermaid", diagramConfig()},
                      {"scale", format == QLatin1String("png") ? 2 : 1},
                      {"backgroundColor", "white"}};
  // The source is outside input: it reaches the tool as a file, never on a command line.
  if (!writeFile(input, withoutDirectives(source).toUtf8()) || !writeFile(settingsFile, QByteArray::fromStdString(settings.dump())))
    return r->reply(functionError(500, QStringLiteral("No room to render the diagram")));

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char *key : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) environment.insert(QString::fromLatin1(key), r->work.path());
  // The browser starts in a session of its own: only a keeper still ends it with the rendering.
  r->process = std::make_unique<KeptProcess>();
  const KeptProcess::Launch launch{tool.runtime,
                                   {tool.script, QStringLiteral("--input"), input, QStringLiteral("--output"), output,
                                    QStringLiteral("--settings"), settingsFile},
                                   environment.toStringList(),
                                   r->work.path(),
                                   r->filePath("errors.txt")};
  if (!r->process->start(launch)) return r->reply(notAvailable(QStringLiteral("the diagram renderer does not start")));
  r->process->onFinished([this, r, output](int exitCode) {
    r->exitCode = exitCode;
    ServerResponse response;
    try {
      response = resultOf(*r, output);
    } catch (const std::exception &error) {
      qWarning("localbackend: reading a rendered diagram failed: %s", error.what());
      response = functionError(500, QStringLiteral("Internal server error"));
    }
    finish(r, response);
  });
  r->timer->setSingleShot(true);
  QObject::connect(r->timer.get(), &ClockTimer::timeout, r->timer.get(), [r] {
    r->timedOut = true;
    r->stop();
  });
  if (client)
    QObject::connect(client, &QObject::destroyed, r->timer.get(), [r] {
      r->clientGone = true;
      r->stop();
    });
  ++_runningPerUser[userId];
  _renderings.push_back(std::move(rendering));
  r->timer->start(_limits.timeLimitMs);
}

ServerResponse DiagramRenderer::resultOf(const Rendering &r, const QString &output) const {
  if (r.timedOut)
    return functionError(504, QStringLiteral("Rendering the diagram took longer than %1 s").arg(_limits.timeLimitMs / 1000.0));
  if (r.exitCode != 0) {
    const QString said = failureText(r.filePath("errors.txt"));
    return functionError(422, QStringLiteral("The diagram could not be rendered") + (said.isEmpty() ? QString() : QStringLiteral(": ") + said));
  }
  const bool png = r.format == QLatin1String("png");
  const qint64 bound = png ? _limits.maxPngBytes : _limits.maxSvgBytes;
  QFile file(output);
  if (!file.open(QIODevice::ReadOnly)) return functionError(422, QStringLiteral("The diagram could not be rendered"));
  const QByteArray bytes = file.read(bound + 1);
  if (bytes.size() > bound) return functionError(422, QStringLiteral("The rendered diagram is larger than %1 bytes").arg(bound));
  Json answer = Json::object();
  if (png) answer["png"] = bytes.toBase64().toStdString();
  else answer["svg"] = toStd(QString::fromUtf8(bytes));
  return ServerResponse::json(200, answer);
}

void DiagramRenderer::finish(Rendering *rendering, const ServerResponse &response) {
  const auto it = std::find_if(_renderings.begin(), _renderings.end(), [&](const auto &r) { return r.get() == rendering; });
  if (it == _renderings.end()) return;
  std::unique_ptr<Rendering> done = std::move(*it);
  _renderings.erase(it);
  if (--_runningPerUser[done->userId] <= 0) _runningPerUser.remove(done->userId);
  // This runs inside the process's own notice that it ended: it goes once that is through.
  done->process.release()->deleteLater();
  const Reply reply = std::move(done->reply);
  const bool answered = !done->clientGone;
  done.reset();
  if (answered) reply(response);
}

}  // namespace localbackend
