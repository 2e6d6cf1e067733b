// Draws one diagram with the pinned diagram tool, in a page that loads nothing but the tool's own
// scripts, styles and fonts: the source is outside input, and a style, link or image in it must not
// reach a local file, the network or an inline picture.
//
//   node render.mjs --input SOURCE --output PICTURE.svg|PICTURE.png --settings SETTINGS.json
//
// SETTINGS: {"browser": launch options, "mermaid": configuration, "scale": n, "backgroundColor": c}.
// Exits 0 when the picture is written; otherwise what went wrong is on stderr.
import fs from "node:fs";
import path from "node:path";
import url from "node:url";
import puppeteer from "puppeteer";
import { renderMermaid } from "@mermaid-js/mermaid-cli";

// The tool serves its own modules, styles and fonts to the page from this made-up origin.
const toolOrigin = "https://mermaid-cli-intercept.invalid";
const modulesDir = fs.realpathSync(path.join(path.dirname(url.fileURLToPath(import.meta.url)), "node_modules"));

const policy = [
  "default-src 'none'",
  `script-src ${toolOrigin}`,
  // The diagram's own <style> and style attributes are inline; url() in them has nowhere to go.
  `style-src ${toolOrigin} 'unsafe-inline'`,
  `font-src ${toolOrigin}`,
  "img-src 'none'",
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

// The page the diagram is drawn in, with its policy from the first byte on (in place of the tool's
// page, a file that would give the diagram a file: origin).
const pageHtml = `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="${policy}"></head>` +
  `<body><div id="container"></div></body></html>`;

function argument(name) {
  const index = process.argv.indexOf(name);
  if (index < 0 || index + 1 >= process.argv.length) throw new Error(`${name} is missing`);
  return process.argv[index + 1];
}

// Only the tool's own files under node_modules may be served from its origin; the tool's own check
// lets more through.
function isToolFile(requestUrl) {
  if (!requestUrl.startsWith(`${toolOrigin}/`)) return false;
  try {
    const file = fs.realpathSync(decodeURIComponent(new URL(requestUrl).pathname));
    return file.startsWith(`${modulesDir}${path.sep}`);
  } catch {
    return false;
  }
}

// A higher priority than the tool's own handler, so a refusal here wins over its answer.
const refusalPriority = 1;

function guard(request) {
  if (isToolFile(request.url())) return;
  request.abort("blockedbyclient", refusalPriority).catch(() => {});
}

async function guardedPage(browser) {
  const page = await browser.newPage();
  page.on("request", (request) => {
    try {
      guard(request);
    } catch {
      // Before interception is on there is nothing to refuse: the page is written, not loaded.
    }
  });
  page.goto = async () => {
    await page.setContent(pageHtml, { waitUntil: "load" });
    return null;
  };
  return page;
}

async function main() {
  const input = argument("--input");
  const output = argument("--output");
  const settings = JSON.parse(fs.readFileSync(argument("--settings"), "utf-8"));
  const format = path.extname(output).slice(1);
  if (format !== "svg" && format !== "png") throw new Error("the output must be .svg or .png");
  const definition = fs.readFileSync(input, "utf-8");
  const browser = await puppeteer.launch(settings.browser);
  try {
    const drawing = await renderMermaid({ newPage: () => guardedPage(browser) }, definition, format, {
      viewport: { width: 800, height: 600, deviceScaleFactor: settings.scale ?? 1 },
      backgroundColor: settings.backgroundColor ?? "white",
      mermaidConfig: { theme: "default", ...settings.mermaid },
    });
    fs.writeFileSync(output, drawing.data);
  } finally {
    await browser.close();
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(error instanceof Error ? error.message : String(error));
    process.exit(1);
  },
);
