/*
 * Sets up the surroundings of the backend tests: a fresh local server for each test, and devices
 * that connect to it with its own address and key. SetUp has to run before a device or
 * configuration is asked for, because both read the live server. Server and devices get the same
 * fake clock, so one step moves both.
 */
#include "tests/app/integration/backend_access_fixture.h"

AccessDevice::AccessDevice(const BackendConfig &config, Clock &clock) {
  // The client comes first because the repository is built on a reference to it.
  client = std::make_unique<BackendClient>(config, clock, store);
  notes = std::make_unique<NotesRepository>(*client, verbinding, noteContentFunctions());
}

QString AccessDevice::userId() const {
  const auto user = client->auth().currentUser();
  return user ? user->id : QString();
}

NotesRepository::ContentFunctions noteContentFunctions() {
  NotesRepository::ContentFunctions f;
  // Searches the dumped JSON as text, so the block type is found at any depth, and any other
  // string equal to it counts too.
  f.hasOpenTodos = [](const Json &content) { return content.dump().find("\"todo_list\"") != std::string::npos; };
  f.hasAttachments = [](const Json &content) { return content.dump().find("\"file\"") != std::string::npos; };
  f.storagePath = [](const QString &, const QString &hash, const QString &, const QString &owner) -> QString {
    return owner + QLatin1Char('/') + hash + QStringLiteral(".png");
  };
  return f;
}

void BackendAccessTest::SetUp() {
  LocalBackendOptions options;
  options.clock = &clock;
  options.apiKey = QStringLiteral("local-public-key");
  server = std::make_unique<LocalBackend>(options);
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
  // listening server.
  ASSERT_TRUE(server->listen(0));
}

void BackendAccessTest::TearDown() { server.reset(); }

BackendConfig BackendAccessTest::config() const {
  BackendConfig config;
  config.baseUrl = server->baseUrl();
  config.apiKey = server->apiKey();
  config.downloadsUrl = server->baseUrl();
  return config;
}

std::unique_ptr<AccessDevice> BackendAccessTest::newDevice() { return std::make_unique<AccessDevice>(config(), clock); }

std::unique_ptr<AccessDevice> BackendAccessTest::signedUpDevice(const QString &email, const QString &password) {
  auto device = newDevice();
  const AuthResponse response = await(device->auth().signUp(email, password));
  EXPECT_TRUE(response.session.has_value());
  return device;
}

int BackendAccessTest::countRequests(const QByteArray &method, const QString &path, const QString &queryPart) const {
  int n = 0;
  for (const LoggedRequest &r : server->requestLog())
    if (r.method == method && r.path == path && r.query.contains(queryPart)) ++n;
  return n;
}
