#pragma once
// The edge function "mermaid-render": draws a diagram's source as SVG or PNG with the diagram tool
// that scripts/setup.sh installs (our runner script over the pinned npm tool, run by the JavaScript
// runtime, drawing in a headless chromium whose page loads nothing from outside). Renderings run
// as child processes beside the server, a few at a time, each under a keeper (tree_keeper.h) that
// ends whatever the tool started when the rendering ends. Without the tool the function answers 501.
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "localbackend/server_request.h"

class Clock;
class QObject;

namespace localbackend {

// Where the parts of the diagram tool are; an empty path is a part that is missing.
struct DiagramTool {
  QString runtime;  // the JavaScript runtime
  QString script;   // the runner script, beside the tool's node_modules
  QString browser;  // the headless browser it draws in

  // The copy scripts/setup.sh installs: under MARLOWEN_DIAGRAM_RENDERER_DIR, else under
  // /usr/local/lib/marlowen/diagram-renderer; the runtime ("node") and chromium on the PATH.
  static DiagramTool installed();
  bool complete() const;
};

struct DiagramLimits {
  qsizetype maxSourceLength = 50'000;  // UTF-16 code units, as much as the tool itself reads
  qint64 maxSvgBytes = 8LL * 1024 * 1024;
  qint64 maxPngBytes = 16LL * 1024 * 1024;
  // Below the app's 30 s wait for a silent answer, so that it gets ours.
  int timeLimitMs = 25'000;
  // Each rendering is a browser: one user gets a few at once, everybody together a few more.
  int maxPerUser = 2;
  int maxAtOnce = 4;
};

// The source without its directives ("%%{init: …}%%" and the like): a diagram is drawn with the
// server's configuration, never with one it brings along.
QString withoutDirectives(const QString &source);

class DiagramRenderer {
 public:
  using Reply = std::function<void(const ServerResponse &)>;

  // Draws with the tool that is installed at the time of each rendering. The time limit runs on
  // `clock` (null: the system clock).
  explicit DiagramRenderer(DiagramLimits limits = {}, Clock *clock = nullptr);
  DiagramRenderer(DiagramTool tool, DiagramLimits limits = {}, Clock *clock = nullptr);
  // Stops what still runs, and waits until it has; its replies are not sent.
  ~DiagramRenderer();
  DiagramRenderer(const DiagramRenderer &) = delete;
  DiagramRenderer &operator=(const DiagramRenderer &) = delete;

  // Answers the body {"code": source} with {"svg": text} and {"code": source, "format": "png"}
  // with {"png": Base64}; a refusal is {"error": message} with its status. Never waits for the
  // tool: `reply` is called at once for a refusal, else from the event loop when the tool and
  // every process it started have ended (at most the time limit later). A user with `maxPerUser`
  // renderings running gets 429, anyone while `maxAtOnce` run gets 503; a rendering counts until
  // its processes are gone. When `client` (the request's connection) is destroyed first, the
  // rendering stops and no reply is sent.
  void render(const QString &userId, const Json &body, Reply reply, QObject *client = nullptr);
  int running() const { return int(_renderings.size()); }

 private:
  class Rendering;
  // The answer for a tool that has ended: the picture, or why there is none.
  ServerResponse resultOf(const Rendering &rendering, const QString &output) const;
  void finish(Rendering *rendering, const ServerResponse &response);

  std::optional<DiagramTool> _tool;
  DiagramLimits _limits;
  Clock &_clock;
  std::vector<std::unique_ptr<Rendering>> _renderings;
  QHash<QString, int> _runningPerUser;
};

}  // namespace localbackend
