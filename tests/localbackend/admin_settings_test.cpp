// The contact form's settings row and the e-mail sequence service's settings, outbox and
// dispatch function: who reaches them, and that no secret ever comes back out.
#include <QDir>
#include <gtest/gtest.h>

#include "localbackend/sqlite_db.h"
#include "tests/localbackend/backend_fixture.h"

namespace admin_settings_test {

// Shared helpers for settings that administrators may change but whose secrets must stay hidden.
// Tests save through HTTP, look for the secret in the answers, then look for it in the database
// file with storedTexts.
class AdminSettingsTest : public BackendTest {
 protected:
  // Already contains a '?', so further parameters are added with '&'.
  static constexpr const char *configRow = "/rest/v1/contact_config?id=eq.1";
  // The returned token was issued before the role was set. The tests use it as an administrator's
  // token straight away, so a role has to take effect without signing in again.
  User admin(const QString &email, const QString &role) {
    User u = signUp(email);
    backend->setUserRole(u.id, role);
    return u;
  }
  // Every stored text of the backend's database, as one string (what a stolen copy would show).
  QString storedTexts(const QString &table) {
    // Opens a second connection to the file while the backend is still running, so the search
    // covers what is really stored and not what the API chooses to show.
    localbackend::SqliteDb db(QDir(backend->dataDir()).filePath(QStringLiteral("backend.sqlite3")));
    QString all;
    // The table name is joined into the statement because a placeholder cannot stand for it. Only
    // text cells are gathered, and the '|' after each keeps two neighbouring values from forming
    // the searched word together.
    for (const auto &row : db.query(QStringLiteral("SELECT * FROM ") + table, {}))
      for (const auto &value : row)
        if (std::holds_alternative<QString>(value)) all += std::get<QString>(value) + QLatin1Char('|');
    return all;
  }
  HttpAnswer sendContact(const User &u) {
    return call("POST", "/functions/v1/contact-submit",
                Json{{"type", "other"}, {"subject", "Hi"}, {"body", "Hello"}, {"context", Json::object()}}, {}, u.token);
  }
};

TEST_F(AdminSettingsTest, AdministratorsOfBothKindsReadAndSaveTheContactRowAndNobodyElse) {
  const User system = admin("root@example.org", QStringLiteral("system_admin"));
  const User company = admin("boss@example.org", QStringLiteral("company_admin"));
  const User plain = signUp("plain@example.org");
  const QString select = QString::fromLatin1(configRow) + QStringLiteral("&select=to_address,max_per_day,has_password");

  EXPECT_EQ(call("GET", select, Json(), {}, plain.token).json(), Json::array());
  const HttpAnswer refused = call("PATCH", configRow, Json{{"to_address", "evil@example.org"}},
                                  {{"Prefer", "return=representation"}}, plain.token);
  EXPECT_EQ(refused.json(), Json::array()) << refused.body.toStdString();  // no row changed: what the page reports as failed
  // Neither administrator has saved anything yet, so both see the starting values: a limit of 5
  // and no password. That also shows that the refused patch above changed nothing here.
  for (const User *u : {&system, &company}) {
    const Json rows = call("GET", select, Json(), {}, u->token).json();
    ASSERT_EQ(rows.size(), 1u) << u->email.toStdString();
    EXPECT_EQ(rows[0]["max_per_day"], 5);
    EXPECT_EQ(rows[0]["has_password"], false);
  }
  const HttpAnswer saved = call("PATCH", configRow, Json{{"max_per_day", 7}}, {{"Prefer", "return=representation"}}, company.token);
  ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
  EXPECT_EQ(saved.json()[0]["max_per_day"], 7);
  // One row, made by the server: none is added, none removed, and its key stays.
  EXPECT_EQ(call("POST", "/rest/v1/contact_config", Json{{"id", 2}}, {}, system.token).status, 403);
  // The key is fixed even for a system administrator; a changed id would leave configRow pointing
  // at nothing.
  EXPECT_EQ(call("PATCH", configRow, Json{{"id", 2}}, {}, system.token).status, 403);
  // The status is deliberately not compared. What counts is the next line, where the row is still
  // there.
  call("DELETE", configRow, Json(), {}, system.token);
  EXPECT_EQ(call("GET", select, Json(), {}, system.token).json().size(), 1u);
}

TEST_F(AdminSettingsTest, TheSmtpPasswordIsWrittenSealedAndNeverReadBack) {
  const User system = admin("root@example.org", QStringLiteral("system_admin"));
  // The changed row is requested in the reply, because that is where a password just written would
  // most easily come back.
  const HttpAnswer saved = call("PATCH", configRow, Json{{"smtp_password", "hunter2-secret"}, {"smtp_host", "mail.example.org"}},
                                {{"Prefer", "return=representation"}}, system.token);
  ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
  EXPECT_FALSE(saved.body.contains("hunter2")) << saved.body.toStdString();
  EXPECT_FALSE(saved.json()[0].contains("smtp_password"));
  // The caller learns that a password exists from this flag, not from the column itself.
  EXPECT_EQ(saved.json()[0]["has_password"], true);

  // Filtering or sorting by the password is refused as well, since the rows that match "hunter*"
  // would give away how it begins without the column being shown. With "*" the request succeeds
  // and the password is left out.
  const struct {
    const char *query;
    int status;
  } reads[] = {
      {"select=*", 200},
      {"select=smtp_password", 403},
      {"select=id&smtp_password=like.hunter*", 403},
      {"select=id&order=smtp_password", 403},
  };
  for (const auto &read : reads) {
    const HttpAnswer answer = call("GET", QStringLiteral("/rest/v1/contact_config?") + QLatin1String(read.query), Json(), {}, system.token);
    EXPECT_EQ(answer.status, read.status) << read.query << answer.body.toStdString();
    EXPECT_FALSE(answer.body.contains("hunter2")) << read.query;
  }
  // The flag follows the stored password and cannot be written by itself.
  EXPECT_EQ(call("PATCH", configRow, Json{{"has_password", false}}, {}, system.token).status, 403);
  EXPECT_FALSE(storedTexts(QStringLiteral("contact_config")).contains(QStringLiteral("hunter2")));
  // Saving without a password keeps the stored one.
  const HttpAnswer kept = call("PATCH", configRow, Json{{"smtp_port", 25}}, {{"Prefer", "return=representation"}}, system.token);
  EXPECT_EQ(kept.json()[0]["has_password"], true);
}

TEST_F(AdminSettingsTest, ContactMessagesGoWhereTheRowSaysAndStopAtItsDailyLimit) {
  const User system = admin("root@example.org", QStringLiteral("system_admin"));
  const User ann = signUp("ann@example.org");
  // No representation is asked for here, hence 204 in place of the 200 seen in the other tests.
  ASSERT_EQ(call("PATCH", configRow, Json{{"max_per_day", 2}, {"to_address", "desk@example.org"}, {"from_address", "noreply@example.org"}},
                 {}, system.token).status, 204);
  EXPECT_EQ(sendContact(ann).status, 200);
  EXPECT_EQ(sendContact(ann).status, 200);
  const HttpAnswer third = sendContact(ann);
  EXPECT_EQ(third.status, 429);
  // The refusal names the limit from the row, 2, and not the starting value of 5.
  EXPECT_EQ(third.json()["maxPerDay"], 2);
  const QStringList mails = backend->mailTexts(QStringLiteral("contact"));
  // Two mails for three attempts: the refused one left nothing behind.
  ASSERT_EQ(mails.size(), 2);
  EXPECT_TRUE(mails[0].startsWith(QStringLiteral("From: noreply@example.org\nTo: desk@example.org\n"))) << mails[0].toStdString();
}

TEST_F(AdminSettingsTest, SequenceServiceSettingsKeepTheirSecretsAndReachSystemAdministratorsOnly) {
  const User system = admin("root@example.org", QStringLiteral("system_admin"));
  const User company = admin("boss@example.org", QStringLiteral("company_admin"));
  // The two secrets share the text "very-secret", so one search covers both in the answer and in
  // the table. The codes map a language to a sequence, with "*" as the general entry.
  Json params{{"p_api_url", "https://wren.example/supabase/api"}, {"p_dispatch_url", "http://internal/dispatch"},
              {"p_tenant_code", "acme"}, {"p_secret", "sk-very-secret"}, {"p_webhook_secret", "wh-very-secret"},
              {"p_events", Json::array({Json{{"event", "signup"}, {"enabled", true}, {"codes", {{"*", "SEQ-ALL"}, {"nl", "SEQ-NL"}}}}})}};
  for (const User *u : {&company})
    EXPECT_EQ(call("POST", "/rest/v1/rpc/set_wrenpost_settings", params, {}, u->token).status, 403);
  ASSERT_EQ(call("POST", "/rest/v1/rpc/set_wrenpost_settings", params, {}, system.token).status, 204);
  EXPECT_EQ(call("POST", "/rest/v1/rpc/wrenpost_settings", Json::object(), {}, company.token).status, 403);

  // Saved again without secrets: the stored ones stay.
  params["p_secret"] = nullptr;
  // Null means "leave as it is" for both secrets. The flags read back below would turn false if it
  // cleared them.
  params["p_webhook_secret"] = nullptr;
  ASSERT_EQ(call("POST", "/rest/v1/rpc/set_wrenpost_settings", params, {}, system.token).status, 204);
  const HttpAnswer read = call("POST", "/rest/v1/rpc/wrenpost_settings", Json::object(), {}, system.token);
  ASSERT_EQ(read.status, 200);
  EXPECT_FALSE(read.body.contains("very-secret")) << read.body.toStdString();
  const Json settings = read.json();
  EXPECT_EQ(settings["secret_set"], true);
  EXPECT_EQ(settings["webhook_secret_set"], true);
  EXPECT_EQ(settings["tenant_code"], "acme");
  EXPECT_EQ(settings["events"][0]["codes"]["nl"], "SEQ-NL");
  EXPECT_EQ(settings["languages"][0], "*");
  EXPECT_FALSE(storedTexts(QStringLiteral("wrenpost_config")).contains(QStringLiteral("very-secret")));

  // A language the service does not know makes the whole save fail with 400.
  const Json unknownLanguage{{"p_events", Json::array({Json{{"event", "signup"}, {"codes", {{"xx", "A"}}}}})}};
  EXPECT_EQ(call("POST", "/rest/v1/rpc/set_wrenpost_settings", unknownLanguage, {}, system.token).status, 400);
}

TEST_F(AdminSettingsTest, DispatchRecordsStartSignalsInTheLocalOutboxAndSaysSo) {
  const User system = admin("root@example.org", QStringLiteral("system_admin"));
  const auto dispatch = [&](const Json &body, const User &u) { return call("POST", "/functions/v1/wrenpost-dispatch", body, {}, u.token); };
  // Without a secret nothing is delivered.
  EXPECT_EQ(dispatch(Json{{"action", "test-connection"}}, system).json()["reason"], "no_secret");
  // Saved before Ann signs up, because only a sign-up during an enabled event is queued. The
  // administrator registered earlier and therefore does not appear in the count of 1 below.
  const Json params{{"p_secret", "sk"}, {"p_events", Json::array({Json{{"event", "signup"}, {"enabled", true}, {"codes", {{"*", "SEQ-ALL"}}}}})}};
  ASSERT_EQ(call("POST", "/rest/v1/rpc/set_wrenpost_settings", params, {}, system.token).status, 204);

  // A sign-up of an active event waits in the outbox until processed.
  const User ann = signUp("ann@example.org");
  EXPECT_EQ(dispatch(Json{{"action", "process"}}, ann).status, 403);
  const HttpAnswer processed = dispatch(Json{{"action", "process"}}, system);
  ASSERT_EQ(processed.status, 200) << processed.body.toStdString();
  EXPECT_EQ(processed.json()["processed"], 1);
  EXPECT_TRUE(processed.json()["note"].get<std::string>().find("nothing was sent to Wrenpost") != std::string::npos);
  // The trailing underscore is needed because Qt defines "signals" as a macro.
  const QStringList signals_ = backend->mailTexts(QStringLiteral("wrenpost"));
  ASSERT_EQ(signals_.size(), 1);
  EXPECT_TRUE(signals_[0].contains(QStringLiteral("To: ann@example.org"))) << signals_[0].toStdString();
  EXPECT_TRUE(signals_[0].contains(QStringLiteral("Sequence code: SEQ-ALL")));

  // The second test fails although a "*" code exists: asking for "nl" by name does not fall back
  // to it. Leaving out the language does use the general code.
  const struct {
    Json body;
    const char *reason;
  } tests[] = {
      {Json{{"action", "test-send"}, {"event", "signup"}, {"email", "me@example.org"}}, "ok"},
      {Json{{"action", "test-send"}, {"event", "signup"}, {"lang", "nl"}, {"email", "me@example.org"}}, "no_sequence_code"},
      {Json{{"action", "test-connection"}}, "ok"},
  };
  for (const auto &test : tests) {
    const HttpAnswer answer = dispatch(test.body, system);
    // A test that cannot be sent still answers 200; the outcome is in "reason", and "ok" is true
    // exactly when the reason is "ok".
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.json()["reason"], test.reason) << test.body.dump();
    EXPECT_TRUE(answer.json().value("ok", false) == (std::string(test.reason) == "ok"));
  }
  EXPECT_EQ(dispatch(Json{{"action", "launch"}}, system).status, 400);
  const Json outbox = call("GET", "/rest/v1/wrenpost_outbox?select=event,status,test_email&order=created_at.desc", Json(), {}, system.token).json();
  // Newest first: the successful test mail, then Ann's sign-up, already marked as sent. The
  // attempt without a code and the connection test added no row.
  ASSERT_EQ(outbox.size(), 2u) << outbox.dump();
  EXPECT_EQ(outbox[0]["test_email"], "me@example.org");
  EXPECT_EQ(outbox[1]["status"], "sent");
  // Ann sees nothing here, although one of the rows came from her own sign-up.
  EXPECT_EQ(call("GET", "/rest/v1/wrenpost_outbox?select=*", Json(), {}, ann.token).json(), Json::array());
}

}  // namespace admin_settings_test
