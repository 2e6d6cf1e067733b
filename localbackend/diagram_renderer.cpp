#include "localbackend/diagram_renderer.h"

#include "localbackend/edge_functions.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace localbackend {

namespace detail_diagram_renderer {

QString existingFile(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString(); }

// How the tool starts the browser: headless, without the sandbox when we run as root (chromium
// refuses to start as root otherwise), and without the browser's own background traffic.
Json browserOptions(const QString &browser) {
  Json args = Json::array();
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("--disable-background-networking");
  return Json{{"executablePath", toStd(browser)}, {"headless", true}, {"args", args}};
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

}  // namespace detail_diagram_renderer

using namespace detail_diagram_renderer;

DiagramTool DiagramTool::installed() {
  QString dir = qEnvironmentVariable("MARLOWEN_DIAGRAM_RENDERER_DIR");
  if (dir.isEmpty()) dir = QStringLiteral("/usr/local/lib/marlowen/diagram-renderer");
  DiagramTool tool;
  tool.runtime = QStandardPaths::findExecutable(QStringLiteral("node"));
  tool.script = existingFile(dir + QStringLiteral("/node_modules/@mermaid-js/mermaid-cli/src/cli.js"));
  tool.browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
  return tool;
}

bool DiagramTool::complete() const { return !runtime.isEmpty() && !script.isEmpty() && !browser.isEmpty(); }

ServerResponse DiagramRenderer::render(const Json &body) const {
  const auto code = body.find("code");
  if (code == body.end() || !code->is_string() || fromStd(code->get<std::string>()).trimmed().isEmpty())
    return functionError(400, QStringLiteral("\"code\" must be the diagram's source text"));
  const QString source = fromStd(code->get<std::string>());
  const auto formatField = body.find("format");
  const QString format = formatField == body.end() || !formatField->is_string() ? QStringLiteral("svg")
                                                                                 : fromStd(formatField->get<std::string>());
  if (format != QLatin1String("svg") && format != QLatin1String("png"))
    return functionError(400, QStringLiteral("\"format\" must be \"svg\" or \"png\""));
  if (source.size() > _limits.maxSourceLength)
    return functionError(413, QStringLiteral("The diagram's source is longer than %1 characters").arg(_limits.maxSourceLength));
  if (!_tool.complete())
    return functionError(501, QStringLiteral("mermaid-render is not available on the local backend: the diagram renderer or "
                                       "chromium is not installed (scripts/setup.sh installs both)"));

  // Everything the tool and its browser write (profile, caches, the picture) stays in one folder
  // that goes when the request is answered.
  QTemporaryDir work;
  if (!work.isValid()) return functionError(500, QStringLiteral("No room to render the diagram"));
  const QString input = work.filePath(QStringLiteral("diagram.mmd"));
  const QString output = work.filePath(QStringLiteral("diagram.") + format);
  const QString options = work.filePath(QStringLiteral("browser.json"));
  const QString errors = work.filePath(QStringLiteral("errors.txt"));
  // The source is outside input: it reaches the tool as a file, never on a command line.
  if (!writeFile(input, source.toUtf8()) || !writeFile(options, QByteArray::fromStdString(browserOptions(_tool.browser).dump())))
    return functionError(500, QStringLiteral("No room to render the diagram"));

  QProcess process;
  process.setWorkingDirectory(work.path());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char *key : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) environment.insert(QString::fromLatin1(key), work.path());
  process.setProcessEnvironment(environment);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(errors);
  // Its own process group, so that a tool past its time goes together with the browser it started.
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
  QStringList arguments = {_tool.script, QStringLiteral("--quiet"), QStringLiteral("--input"), input,
                           QStringLiteral("--output"), output, QStringLiteral("--puppeteerConfigFile"), options,
                           QStringLiteral("--backgroundColor"), QStringLiteral("white")};
  // Twice the pixels, so the picture stays sharp on high-density screens and in print.
  if (format == QLatin1String("png")) arguments << QStringLiteral("--scale") << QStringLiteral("2");
  process.start(_tool.runtime, arguments);
  if (!process.waitForStarted())
    return functionError(501, QStringLiteral("mermaid-render is not available on the local backend: the diagram renderer does not start"));
  if (!process.waitForFinished(_limits.timeLimitMs) && process.state() != QProcess::NotRunning) {
    ::kill(-pid_t(process.processId()), SIGKILL);
    process.waitForFinished();
    return functionError(504, QStringLiteral("Rendering the diagram took longer than %1 s").arg(_limits.timeLimitMs / 1000.0));
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    const QString said = failureText(errors);
    return functionError(422, QStringLiteral("The diagram could not be rendered") + (said.isEmpty() ? QString() : QStringLiteral(": ") + said));
  }
  const qint64 bound = format == QLatin1String("png") ? _limits.maxPngBytes : _limits.maxSvgBytes;
  QFile file(output);
  if (!file.open(QIODevice::ReadOnly)) return functionError(422, QStringLiteral("The diagram could not be rendered"));
  const QByteArray bytes = file.read(bound + 1);
  if (bytes.size() > bound) return functionError(422, QStringLiteral("The rendered diagram is larger than %1 bytes").arg(bound));
  Json answer = Json::object();
  if (format == QLatin1String("png")) answer["png"] = bytes.toBase64().toStdString();
  else answer["svg"] = toStd(QString::fromUtf8(bytes));
  return ServerResponse::json(200, answer);
}

}  // namespace localbackend
