/*
 * Checks how Wrenpost JSON is read into records and how those records are put into words. JSON
 * literals go through fromJson into settings, test answers and log entries, which are then
 * compared field by field or handed to the message functions with the English texts. Reading is
 * lenient about absent fields, apart from a log entry's created_at, but strict about types. In the
 * other direction, strings and an event list become one parameter object, compared as serialized
 * text.
 */
#include <gtest/gtest.h>

#include "app/account/wrenpost_texts.h"
#include "app/data/wrenpost_records.h"
#include "app/data/wrenpost_repository.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"

namespace wrenpost_records_test {

// The local static is built on the first call and lives until the program ends, so the returned
// reference stays valid across tests.
const AppLocalizations &english() {
  static const auto t = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  return *t;
}

TEST(WrenpostRecords, SettingsReadDefaultsNullCodesAndRefuseWrongTypes) {
  const WrenpostSettings empty = WrenpostSettings::fromJson(Json::object());
  EXPECT_TRUE(empty.apiUrl.isEmpty());
  EXPECT_FALSE(empty.secretSet || empty.webhookSecretSet);
  EXPECT_EQ(empty.optoutCount, 0);
  EXPECT_TRUE(empty.languages.isEmpty() && empty.events.isEmpty());

  // 4.7 is cut to 4, not rounded to 5, and a null code reads as an empty string instead of failing
  // the parse.
  const WrenpostSettings read = WrenpostSettings::fromJson(Json::parse(
      R"({"optout_count": 4.7, "languages": ["*", "nl"], "events": [{"event": "signup", "enabled": true, "codes": {"*": "A", "nl": null}}]})"));
  EXPECT_EQ(read.optoutCount, 4);
  ASSERT_EQ(read.events.size(), 1);
  EXPECT_EQ(read.events[0].codeFor(QStringLiteral("*")), QStringLiteral("A"));
  EXPECT_EQ(read.events[0].codeFor(QStringLiteral("nl")), QString());

  // A present field of the wrong type throws instead of taking its default: an array as the root,
  // text for a flag, a number as an event, text for a list.
  for (const char *bad : {R"([])", R"({"secret_set": "yes"})", R"({"events": [1]})", R"({"languages": "nl"})"})
    EXPECT_THROW(WrenpostSettings::fromJson(Json::parse(bad)), std::exception) << bad;
  EXPECT_THROW(WrenpostLogEntry::fromJson(Json{{"event", "signup"}}), std::exception) << "created_at is required";
  EXPECT_THROW(WrenpostLogEntry::fromJson(Json{{"created_at", "yesterday"}}), std::exception);
}

TEST(WrenpostRecords, EmptySecretsAreSentAsNull) {
  WrenpostEvent e;
  e.event = QStringLiteral("signup");
  e.codes = {{QStringLiteral("*"), QStringLiteral("A")}};
  // The dump is compared as text, so the order of the keys counts too. An empty QString and a
  // nullopt both become null.
  const Json params = wrenpostSettingsParams(QStringLiteral("u"), QStringLiteral("d"), QStringLiteral("t"), QString(),
                                             std::nullopt, {e});
  EXPECT_EQ(params.dump(),
            R"({"p_api_url":"u","p_dispatch_url":"d","p_tenant_code":"t","p_secret":null,"p_webhook_secret":null,)"
            R"("p_events":[{"event":"signup","enabled":false,"codes":{"*":"A"}}]})");
}

TEST(WrenpostTexts, TestAnswersAndOutboxRowsReadAsThePageShowsThem) {
  const auto result = [](const char *json) { return WrenpostTestResult::fromJson(Json::parse(json)); };
  const struct {
    const char *answer;
    const char *connection;
    const char *send;
  } cases[] = {
      {R"({"ok": true, "reason": "ok", "sequence_code": "S1"})", "Connection fine", "Test email started (S1)"},
      {R"({"ok": false, "reason": "network"})", "No connection", "Test email failed"},
      {R"({"ok": false, "reason": "bad_key_or_tenant", "status": 401, "detail": "nope"})",
       "Secret key or workspace code is not correct  (HTTP 401 — nope)", "Test email failed — HTTP 401 — nope"},
      {R"({"ok": true, "reason": "no_secret"})", "No secret key stored yet", "No secret key stored yet"},
      {R"({"ok": false, "reason": "no_sequence_code"})", "Unexpected answer", "No sequence code set for this language"},
      {R"({"ok": false, "detail": ""})", "Unexpected answer", "Test email failed"},
  };
  // Each answer runs through both messages because one reason can read differently:
  // no_sequence_code is unexpected for the connection but a clear cause for the test email.
  for (const auto &c : cases) {
    EXPECT_EQ(wrenpostConnectionMessage(english(), result(c.answer)).toStdString(), c.connection) << c.answer;
    EXPECT_EQ(wrenpostTestSendMessage(english(), result(c.answer)).toStdString(), c.send) << c.answer;
  }

  const auto row = [](const char *json) { return WrenpostLogEntry::fromJson(Json::parse(json)); };
  const struct {
    const char *row;
    const char *title;
    const char *detail;
  } rows[] = {
      {R"({"event": "signup", "status": "sent", "attempts": 1, "sequence_code": "S", "created_at": "2026-01-01T00:00:00Z"})",
       "Sign-up", "sent · S"},
      {R"({"event": "buy", "status": "failed", "attempts": 3, "lang": "nl", "http_status": 500, "error": "boom", "test_email": "a@b", "created_at": "2026-01-01T00:00:00Z"})",
       "buy · NL · test", "failed · HTTP 500 · 3× · boom"},
      {R"({"event": "signup", "status": "queued", "sequence_code": "", "error": "", "created_at": "2026-01-01T00:00:00Z"})",
       "Sign-up", "waiting"},
  };
  // In these rows 3 attempts are shown and 1 is not, the language is put in capitals, and an empty
  // code or error leaves no stray separator.
  for (const auto &r : rows) {
    EXPECT_EQ(wrenpostLogTitle(english(), row(r.row)).toStdString(), r.title);
    EXPECT_EQ(wrenpostLogDetail(english(), row(r.row)).toStdString(), r.detail);
  }
}

}  // namespace wrenpost_records_test
