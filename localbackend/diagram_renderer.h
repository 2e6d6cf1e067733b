#pragma once
// The edge function "mermaid-render": draws a diagram's source as SVG or PNG with the diagram tool
// that scripts/setup.sh installs (a command-line script run by the JavaScript runtime, drawing in a
// headless chromium). Without the tool the function answers 501.
#include <QString>

#include "localbackend/server_request.h"

namespace localbackend {

// Where the parts of the diagram tool are; an empty path is a part that is missing.
struct DiagramTool {
  QString runtime;  // the JavaScript runtime
  QString script;   // the tool's command-line script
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
};

class DiagramRenderer {
 public:
  explicit DiagramRenderer(DiagramTool tool, DiagramLimits limits = {}) : _tool(std::move(tool)), _limits(limits) {}

  // Answers the body {"code": source} with {"svg": text} and {"code": source, "format": "png"}
  // with {"png": Base64}; a refusal is {"error": message} with its status. Blocks until the tool
  // is done, at most the time limit.
  ServerResponse render(const Json &body) const;

 private:
  DiagramTool _tool;
  DiagramLimits _limits;
};

}  // namespace localbackend
