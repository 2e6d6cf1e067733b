// Contact messages through the real backend client into the local backend's outbox.
#include <gtest/gtest.h>

#include "app/backend/backend_client.h"
#include "app/data/contact_repository.h"
#include "localbackend/local_backend.h"
#include "tests/app/integration/backend_access_fixture.h"
#include "tests/support/await_task.h"

namespace contact_submit_test {

// Builds on the backend access fixture with a ready-made submission and a helper that turns the
// result of a submit into one string, so that success, a rate limit and any other failure can be
// compared with a single expected value.
class ContactSubmit : public BackendAccessTest {
 protected:
  // Subject and body carry spaces at both ends so that trimming shows: "  Note vanishes  " has to
  // come out of contactRequestBody as "Note vanishes".
  ContactSubmission message(const QString &subject = QStringLiteral("  Note vanishes  ")) const {
    ContactSubmission s;
    s.type = QStringLiteral("problem");
    s.subject = subject;
    s.body = QStringLiteral(" It is gone after saving. ");
    s.details = Json{{"expected", "It stays"}};
    s.detailsDisplay = Json::array({Json{{"label", "What did you expect?"}, {"value", "It stays"}}});
    s.context = contactContext(QStringLiteral("nl"), QStringLiteral("u1"));
    s.allowContact = true;
    return s;
  }
  // The failure `submit` ends with, as "limit N" or the plain message; empty when it succeeded.
  std::string outcome(ContactRepository &repo, ContactSubmission s) {
    // The limit handler stands before the general one, because the first handler that matches wins
    // and only this one can read maxPerDay.
    try {
      await(repo.submit(std::move(s)));
      return {};
    } catch (const ContactRateLimitException &limit) {
      return "limit " + std::to_string(limit.maxPerDay);
    } catch (const std::exception &failure) {
      return failure.what();
    }
  }
};

TEST_F(ContactSubmit, aMessageArrivesInTheOutboxWithItsAnswersContextAndAttachment) {
  auto device = signedUpDevice(QStringLiteral("ann@example.nl"));
  ContactRepository repo(*device->client);
  ContactSubmission s = message(QStringLiteral("Gone\nBcc: all@example.nl"));
  // The type is derived from the name, so the upper-case extension has to give image/png while the
  // mail still shows the name as "shot.PNG".
  s.attachment = ContactAttachment{QStringLiteral("shot.PNG"), contactMimeFor(QStringLiteral("shot.PNG")),
                                   QByteArray(1000, 'x')};
  EXPECT_EQ(outcome(repo, s), "");
  const QStringList mails = server->mailTexts(QStringLiteral("contact"));
  // Stops the test here when the outbox is empty, since first() needs at least one element.
  ASSERT_EQ(mails.size(), 1);
  const QString &mail = mails.first();
  EXPECT_TRUE(mail.contains(QStringLiteral("Reply-To: ann@example.nl\n")));
  // A line break in the subject never starts a header of its own.
  EXPECT_TRUE(mail.contains(QStringLiteral("Subject: [problem] Gone Bcc: all@example.nl\n")));
  EXPECT_TRUE(mail.contains(QStringLiteral("It is gone after saving.")));
  EXPECT_TRUE(mail.contains(QStringLiteral("What did you expect?: It stays\n")));
  EXPECT_TRUE(mail.contains(QStringLiteral("Contact allowed: yes\n")));
  // The mail holds the context as compact JSON, hence no space after the colon; the build is a
  // quoted string, not a number.
  EXPECT_TRUE(mail.contains(QStringLiteral("\"build\":\"1793003389\"")));
  EXPECT_TRUE(mail.contains(QStringLiteral("Attachment: shot.PNG (image/png, 1000 bytes)")));
}

TEST_F(ContactSubmit, theBodyHasItsKeysInOrderTrimmedAndNoAttachmentKeyWithoutAFile) {
  const Json body = contactRequestBody(message());
  std::vector<std::string> keys;
  // Collects the keys as iteration yields them, so the check depends on Json keeping insertion
  // order. With sorted keys, allowContact would come first.
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "subject", "body", "details", "detailsDisplay", "context",
                                            "allowContact"}));
  EXPECT_EQ(body["subject"], "Note vanishes");
  EXPECT_EQ(body["body"], "It is gone after saving.");
  // Comparing the dumped text fixes the key order and the value types as well as the values.
  // Version, build and platform are literals, so a change in what contactContext reports for them
  // has to be made here too.
  EXPECT_EQ(body["context"].dump(),
            R"({"appVersion":"1.2.1","build":"1793003389","platform":"macOS","language":"nl","userId":"u1","from":"menu","type":"problem"})");
  EXPECT_EQ(contactContext(QStringLiteral("en"), std::nullopt)["userId"], nullptr);
}

TEST_F(ContactSubmit, refusalsBecomeTheLimitOrAPlainFailureWithTheStatusAndErrorText) {
  auto device = signedUpDevice(QStringLiteral("bob@example.nl"));
  ContactRepository repo(*device->client);
  // For a 429 the limit is read from maxPerDay: 2.9 is cut to 2, and a body that is plain text or
  // lacks the key gives 5. A maxPerDay of the wrong type, such as "3", becomes an ordinary failure
  // instead of a limit. Other statuses show the body's error text, or "fout" when it has no error
  // key.
  const struct {
    int status;
    Json body;
    const char *expected;
  } cases[] = {
      {429, Json{{"maxPerDay", 3}}, "limit 3"},
      {429, Json{{"maxPerDay", 2.9}}, "limit 2"},
      {429, Json("Too many"), "limit 5"},
      {429, Json{{"error", "slow down"}}, "limit 5"},
      {429, Json{{"maxPerDay", "3"}}, "contact-submit (429): maxPerDay is not a number"},
      {500, Json{{"error", "boom"}}, "contact-submit (500): boom"},
      {503, Json{{"message", "down"}}, "contact-submit (503): fout"},
  };
  for (const auto &c : cases) {
    // Set anew in each round, directly before the one submit that is to meet it.
    server->failRoute("POST", QStringLiteral("/functions/v1/contact-submit"), c.status, c.body, 1);
    EXPECT_EQ(outcome(repo, message()), c.expected) << c.status << " " << c.body.dump();
  }
  // None of the seven refused submissions may have left a mail behind.
  EXPECT_TRUE(server->mailTexts(QStringLiteral("contact")).isEmpty());
}

TEST_F(ContactSubmit, theLocalBackendRefusesTheSixthMessageOfADay) {
  auto device = signedUpDevice(QStringLiteral("cas@example.nl"));
  ContactRepository repo(*device->client);
  // All five must succeed before the sixth says anything about the daily limit, so a failure ends
  // the test and prints which message it was.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(outcome(repo, message()), "") << i;
  EXPECT_EQ(outcome(repo, message()), "limit 5");
}

// Letter case does not matter and only the last extension counts: "f.tar.PDF" is a PDF, while
// "g.tar.gz" is judged by "gz" and gets the general binary type, as does a name without a dot.
TEST(ContactMime, followsTheExtensionAfterTheLastDot) {
  const struct {
    const char *name;
    const char *mime;
  } cases[] = {{"a.png", "image/png"},        {"b.JPEG", "image/jpeg"},     {"c.jpg", "image/jpeg"},
               {"d.gif", "image/gif"},        {"e.webp", "image/webp"},     {"f.tar.PDF", "application/pdf"},
               {"g.tar.gz", "application/octet-stream"}, {"README", "application/octet-stream"}};
  for (const auto &c : cases) EXPECT_EQ(contactMimeFor(QString::fromLatin1(c.name)), QLatin1String(c.mime)) << c.name;
}

}  // namespace contact_submit_test
