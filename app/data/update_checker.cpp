/*
 * Keeps at most one offer of a newer version. The start method sets up an early check and a
 * repeating one, both running checkMac as a coroutine. That fetches the manifest, puts it through
 * a chain of tests and, when they pass, fills the version, the address and the flag before it
 * emits the signal. From then on checkMac returns at once, and download hands the stored address
 * to the opener given at construction.
 */
#include "app/data/update_checker.h"

#include <QDesktopServices>
#include <QPointer>
#include <QRegularExpression>

#include "app/backend/http_call.h"
#include "engine/infra/clock.h"
#include "engine/infra/json.h"

namespace {

// A piece must pass both tests: toLongLong refuses a number that overflows, and the expression
// refuses the surrounding spaces that toLongLong would accept. "1.2.1" gives 1, 2, 1; "1.2b" and
// "1..2" give none.
std::optional<QList<qlonglong>> versionPieces(const QString &text) {
  static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+\\z"));
  QList<qlonglong> pieces;
  for (const QString &piece : text.trimmed().split(QLatin1Char('.'))) {
    bool ok = false;
    const qlonglong value = piece.toLongLong(&ok);
    if (!ok || !integer.match(piece).hasMatch()) return std::nullopt;
    pieces << value;
  }
  return pieces;
}

}  // namespace

QUrl UpdateChecker::macVersionUrl(const QUrl &downloadsSite) {
  // Trailing slashes are cut first, so a site written with or without them gives the same address.
  QString site = downloadsSite.toString(QUrl::FullyEncoded);
  while (site.endsWith(QLatin1Char('/'))) site.chop(1);
  return QUrl(site + QStringLiteral("/downloads/mac.json"));
}

UpdateChecker::UpdateChecker(const QUrl &manifestUrl, Clock &clock, std::function<void(const QUrl &)> openUrl,
                             QObject *parent)
    : QObject(parent), _manifestUrl(manifestUrl), _clock(clock), _openUrl(std::move(openUrl)) {
  if (!_openUrl) _openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::start() {
  if (_started) return;
  _started = true;
  // The pointer is tested on each run, so a call that arrives after the object is gone does
  // nothing.
  auto run = [self = QPointer<UpdateChecker>(this)] {
    if (self) QCoro::connect(self->checkMac(), self.data(), [] {});
  };
  _periodic = _clock.createTimer(this);
  _periodic->setSingleShot(false);
  connect(_periodic.get(), &ClockTimer::timeout, this, run);
  _periodic->start(checkIntervalMs);
  _clock.singleShot(firstCheckMs, this, run);
}

QCoro::Task<> UpdateChecker::checkMac() {
  if (_updateAvailable || !_manifestUrl.isValid() || _manifestUrl.isEmpty()) co_return;
  QPointer<UpdateChecker> self(this);
  try {
    HttpRequest request;
    // The time in the query makes the address differ per check, so a cached older manifest is not
    // matched.
    request.url = withQuery(_manifestUrl, "t=" + QByteArray::number(qlonglong(_clock.now().millis())));
    const HttpResponse response = co_await sendHttp(_network, _clock, std::move(request));
    // The object may be destroyed during the wait, so this test comes before the next use of a
    // member.
    if (!self || response.status != 200) co_return;
    const Json manifest = parseJson(response.body.toStdString(), false);
    if (!manifest.is_object()) co_return;
    auto version = manifest.find("version");
    auto url = manifest.find("url");
    if (version == manifest.end() || !version->is_string()) co_return;
    const QString offered = fromStd(version->get<std::string>());
    if (!isNewerVersion(offered)) co_return;
    if (url == manifest.end() || url->is_null()) co_return;
    const QUrl address(url->is_string() ? fromStd(url->get<std::string>()) : fromStd(jsonText(*url)), QUrl::StrictMode);
    // The host must be equal, not merely related: an address on a subdomain of the manifest's host
    // is refused.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host() != _manifestUrl.host())
      co_return;
    // The offer is complete before the signal, so a slot can read all of it.
    _version = offered;
    _downloadUrl = address;
    _updateAvailable = true;
    Q_EMIT changed();
  } catch (...) {
    // A failed check changes nothing; the next tick tries again.
  }
}

QCoro::Task<> UpdateChecker::download() {
  if (_downloadUrl) _openUrl(*_downloadUrl);
  co_return;
}

bool UpdateChecker::isNewerVersion(const QString &version, const QString &own) {
  const auto published = versionPieces(version);
  const auto current = versionPieces(own);
  if (!published || !current) return false;
  const qsizetype n = std::max(published->size(), current->size());
  for (qsizetype i = 0; i < n; ++i) {
    const qlonglong a = i < published->size() ? published->at(i) : 0;
    const qlonglong b = i < current->size() ? current->at(i) : 0;
    if (a != b) return a > b;
  }
  return false;
}
