/*
 * Checks how one running instance and later starts share a local socket: the first claim of a name
 * holds it, and a later one hands over its link, or with an empty link a wish to be shown, and
 * learns that it may end. The first channel lives on the test thread and reports through signals,
 * counted by QSignalSpy. Later claims go through claimElsewhere, which keeps the test thread's
 * event loop turning meanwhile.
 */
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/platform/instance_channel.h"

namespace {

// A later start runs in another process; here in another thread, so that the first instance's
// event loop can answer while the later one waits.
InstanceChannel::Role claimElsewhere(const QString &name, const QUrl &link) {
  // Stays unavailable if the claim never runs, which then fails the caller's comparison.
  InstanceChannel::Role role = InstanceChannel::Role::unavailable;
  std::unique_ptr<QThread> later(QThread::create([&] {
    InstanceChannel channel;
    role = channel.claim(name, link);
  }));
  later->start();
  // Waiting this way handles events on the test thread, without which the first instance could not
  // answer. The wait() after it joins the thread before role is read, since the lambda writes to
  // it by reference.
  EXPECT_TRUE(QTest::qWaitFor([&] { return later->isFinished(); }, 10000));
  later->wait();
  return role;
}

}  // namespace

TEST(InstanceChannel, ALaterStartHandsItsLinkOrItsWishToBeShownToTheFirstAndEnds) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("instance.socket"));
  InstanceChannel first;
  ASSERT_EQ(first.claim(name), InstanceChannel::Role::first);
  QSignalSpy links(&first, &InstanceChannel::linkReceived);
  QSignalSpy shows(&first, &InstanceChannel::showRequested);

  const QUrl link(QStringLiteral("marlowen://login-callback?code=abc"));
  EXPECT_EQ(claimElsewhere(name, link), InstanceChannel::Role::handedOver);
  // The signal may have come while claimElsewhere was waiting. QSignalSpy::wait only sees new
  // signals and would then run into its timeout, so the count is looked at first.
  ASSERT_TRUE(links.size() == 1 || links.wait(5000));
  EXPECT_EQ(links.front().front().toUrl(), link);
  EXPECT_EQ(claimElsewhere(name, QUrl()), InstanceChannel::Role::handedOver);
  ASSERT_TRUE(shows.size() == 1 || shows.wait(5000));

  // Anything else on the socket is dropped: an unknown line, an over-long one.
  for (const QByteArray &message : {QByteArray("delete everything\n"), QByteArray(InstanceChannel::maxMessageBytes + 10, 'x')}) {
    QLocalSocket socket;
    socket.connectToServer(name);
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write(message);
    socket.flush();
    // A dropped message gives no sign to wait for, so the event loop just runs for 50 ms, in which
    // a wrongly accepted one would show up in the counts.
    QTest::qWait(50);
  }
  EXPECT_EQ(links.size(), 1);
  EXPECT_EQ(shows.size(), 1);
}

TEST(InstanceChannel, TheSocketOfARunThatCrashedIsTakenOver) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("instance.socket"));
  // A socket file with nobody listening, as a killed run leaves it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array holds leaves the last zero of the cleared struct as
  // terminator.
  std::strncpy(address.sun_path, name.toLocal8Bit().constData(), sizeof(address.sun_path) - 1);
  // bind alone creates the socket file. Closing the descriptor does not remove it, and without
  // listen nobody can connect.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(name));

  InstanceChannel next;
  EXPECT_EQ(next.claim(name, QUrl(QStringLiteral("marlowen://login-callback?code=x"))), InstanceChannel::Role::first);
  QSignalSpy shows(&next, &InstanceChannel::showRequested);
  // Shows that the new instance really listens on the name and did not merely report the role.
  EXPECT_EQ(claimElsewhere(name, QUrl()), InstanceChannel::Role::handedOver);
  EXPECT_TRUE(shows.size() == 1 || shows.wait(5000));
}
