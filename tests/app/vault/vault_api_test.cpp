/*
 * Runs the vault's backend calls against a test backend whose replies come from a lambda, and
 * checks what the caller receives as well as what was sent. Two tests call VaultApi directly; the
 * last goes through VaultSession, where the peppered key meets the stored wraps. The backend must
 * outlive the api or session built on its client, and signing in comes before the calls. Requests
 * are recorded, so path, query and JSON body can be read afterwards.
 */
#include <gtest/gtest.h>

#include "app/vault/vault_api.h"
#include "app/vault/vault_errors.h"
#include "app/vault/vault_session.h"
#include "tests/app/backend/test_backend.h"
#include "tests/support/await_task.h"

namespace {

// What `pepperKey` makes of each answer of the edge function.
TEST(VaultApiTest, PepperAnswersBecomeBytesOrTheirFailures) {
  struct Case {
    const char *name;
    CannedReply reply;
    QString expected;  // "bytes:<base64>", "lockedOut" or a VaultException code
  };
  const QByteArray pdk(32, 'p');
  // The body decides and not the status: "locked" is a lockout with or without the 429,
  // "wrong_pin" becomes the exception's code unchanged, and a reply with neither an error text nor
  // a decodable key ends as pdk_failed.
  const Case cases[] = {
      {"pdk", CannedReply::json(Json{{"pdk", pdk.toBase64().toStdString()}}), QStringLiteral("bytes:") + QString::fromLatin1(pdk.toBase64())},
      {"locked with success", CannedReply::json(Json{{"error", "locked"}}), QStringLiteral("lockedOut")},
      {"locked with error", CannedReply::json(Json{{"error", "locked"}, {"locked_until", "x"}}, 429), QStringLiteral("lockedOut")},
      {"named error", CannedReply::json(Json{{"error", "wrong_pin"}}, 400), QStringLiteral("wrong_pin")},
      {"error without object", CannedReply{500, "oops", {}, false}, QStringLiteral("pdk_failed")},
      {"pdk not text", CannedReply::json(Json{{"pdk", 5}}), QStringLiteral("pdk_failed")},
      {"pdk not base64", CannedReply::json(Json{{"pdk", "%%%"}}), QStringLiteral("pdk_failed")},
      {"other object", CannedReply::json(Json{{"ok", true}}), QStringLiteral("pdk_failed")},
  };
  for (const Case &c : cases) {
    TestBackend backend([&](const RecordedRequest &) { return c.reply; });
    backend.signIn();
    VaultApi api(*backend.client);
    QString got;
    // The lockout is caught ahead of VaultException, so it is told apart whether or not one type
    // derives from the other.
    try {
      got = QStringLiteral("bytes:") + QString::fromLatin1(await(api.pepperKey(QByteArray(32, 'k'))).toBase64());
    } catch (const VaultLockedException &) {
      got = QStringLiteral("lockedOut");
    } catch (const VaultException &e) {
      got = e.code();
    }
    EXPECT_EQ(got, c.expected) << c.name;
    // A count of one also shows that a failed answer is not tried again.
    ASSERT_EQ(backend.recorder.requests().size(), 1) << c.name;
    EXPECT_EQ(backend.recorder.requests().front().path, QByteArray("/functions/v1/vault-unlock"));
    EXPECT_EQ(backend.recorder.requests().front().json(), Json({{"dk", QByteArray(32, 'k').toBase64().toStdString()}}));
  }
}

TEST(VaultApiTest, ResettingIgnoresEveryFailureAndWrapsUpdateOnlyWhatIsGiven) {
  TestBackend backend([](const RecordedRequest &r) {
    if (r.path.startsWith("/functions")) return CannedReply{500, "down", {}, false};
    return CannedReply{204, {}, {}, false};
  });
  backend.signIn(QStringLiteral("u7"));
  VaultApi api(*backend.client);
  // The function answers 500 here, so the test gets past this line only if the failure is
  // swallowed.
  await(api.resetLockout());
  await(api.updateWraps(std::nullopt, std::nullopt, QStringLiteral("vr"), QStringLiteral("sr")));
  const RecordedRequest &patch = backend.recorder.requests().last();
  EXPECT_EQ(patch.method, QByteArray("PATCH"));
  EXPECT_EQ(patch.param(QStringLiteral("owner_id")), QStringLiteral("eq.u7"));
  const Json body = patch.json();
  // The two recovery fields and updated_at make three. The PIN pair, given as nullopt, has to be
  // absent: sent as null it would overwrite the stored PIN wrap.
  EXPECT_EQ(body.size(), 3u);
  EXPECT_EQ(body["vk_recovery"], Json("vr"));
  EXPECT_EQ(body["salt_recovery"], Json("sr"));
  EXPECT_TRUE(body.contains("updated_at"));
}

// A peppered key the PIN wrap cannot be opened with, whatever is wrong with it, is a wrong PIN.
TEST(VaultApiTest, AnyPepperedKeyThatDoesNotOpenThePinWrapIsAWrongPin) {
  for (const int bytes : {32, 16, 33}) {
    SCOPED_TRACE(bytes);
    // "AAAA" decodes to three bytes, fewer than the nonce and tag of a seal, so no key of any
    // length opens it.
    const Json row{{"vk_pin", "AAAA"}, {"salt_pin", QByteArray(16, 's').toBase64().toStdString()},
                   {"vk_recovery", "AAAA"}, {"salt_recovery", QByteArray(16, 'r').toBase64().toStdString()}};
    TestBackend backend([&](const RecordedRequest &r) {
      if (r.path.startsWith("/functions")) return CannedReply::json(Json{{"pdk", QByteArray(bytes, 'p').toBase64().toStdString()}});
      return CannedReply::json(Json::array({row}));
    });
    backend.signIn();
    VaultSession session(backend.clock, backend.client.get());
    QString got;
    try {
      await(session.unlockWithPin(QStringLiteral("135790")));
    } catch (const VaultException &e) {
      got = e.code();
    }
    EXPECT_EQ(got, QStringLiteral("wrong_pin"));
    EXPECT_TRUE(session.locked());
  }
}

}  // namespace
