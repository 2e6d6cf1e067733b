/*
 * Plays the browser at the local backend's provider page with plain HTTP requests. Both entry
 * points post the page's form through submitProviderForm and read the return link from the
 * Location header of the answer. completeProviderPage has to run first for an address, since
 * signInAtProviderPage uses the account it made.
 */
#include "tests/app/auth/provider_page.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include "localbackend/local_backend.h"

namespace provider_page_detail {

// Shared by both functions, so that the later sign-in matches the account made earlier.
const QString providerPassword = QStringLiteral("provider-pass-1");

// Posts the provider page's form for `authorize` with `fields` and answers the reply (finished).
QNetworkReply *submitProviderForm(QNetworkAccessManager &network, const QUrl &authorize,
                                  const QList<QPair<QString, QString>> &fields) {
  const QUrlQuery query(authorize);
  QUrl post = authorize;
  // The form goes to the same address without its query; the parameters travel in the body
  // instead.
  post.setQuery(QString());
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("provider"), query.queryItemValue(QStringLiteral("provider")));
  form.addQueryItem(QStringLiteral("redirect_to"), query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
  form.addQueryItem(QStringLiteral("code_challenge"), query.queryItemValue(QStringLiteral("code_challenge")));
  // The page opened to link an identity carries its one-time link token in its form.
  if (query.hasQueryItem(QStringLiteral("link_token")))
    form.addQueryItem(QStringLiteral("link_token"), query.queryItemValue(QStringLiteral("link_token")));
  // QUrlQuery takes a value as already encoded and leaves a plus sign alone, which a form reader
  // would turn into a space. Encoding first makes "a+b" travel as "a%2Bb".
  for (const auto &[name, value] : fields) form.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
  QNetworkRequest request(post);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  // The redirect leads to the app's own link scheme, which the network manager cannot fetch, so it
  // must stay unfollowed for its address to be read.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply *answer = network.post(request, form.query(QUrl::FullyEncoded).toUtf8());
  // EXPECT is used because a fatal assertion needs a function that returns void.
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer->isFinished(); }, 30000));
  // The reply belongs to `network`, so the caller must read it before that manager is destroyed.
  return answer;
}

}  // namespace provider_page_detail

QUrl completeProviderPage(LocalBackend &backend, const QUrl &authorize, const QString &email, int *pageStatus) {
  using namespace provider_page_detail;
  QNetworkAccessManager network;
  QNetworkRequest pageRequest(authorize);
  QNetworkReply *page = network.get(pageRequest);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->isFinished(); }, 30000));
  *pageStatus = page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  submitProviderForm(network, authorize,
                     {{QStringLiteral("action"), QStringLiteral("signup")}, {QStringLiteral("email"), email},
                      {QStringLiteral("password"), providerPassword}, {QStringLiteral("full_name"), QStringLiteral("Sso User")}});
  // Must follow the finished sign-up post: the code is looked up while these arguments are built,
  // and only that post causes the mail.
  QNetworkReply *answer = submitProviderForm(network, authorize,
                                             {{QStringLiteral("action"), QStringLiteral("confirm")}, {QStringLiteral("email"), email},
                                              {QStringLiteral("code"), backend.lastMailedCode(email, QStringLiteral("provider"))}});
  return QUrl(QString::fromUtf8(answer->rawHeader("Location")));
}

// Needs a single post, without loading the page first, because the form's hidden values are all
// taken from `authorize`.
QUrl signInAtProviderPage(const QUrl &authorize, const QString &email) {
  using namespace provider_page_detail;
  QNetworkAccessManager network;
  QNetworkReply *answer = submitProviderForm(network, authorize,
                                             {{QStringLiteral("action"), QStringLiteral("signin")}, {QStringLiteral("email"), email},
                                              {QStringLiteral("password"), providerPassword}});
  return QUrl(QString::fromUtf8(answer->rawHeader("Location")));
}
