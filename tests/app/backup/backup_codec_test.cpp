/*
 * Tests the sealed backup container from both ends: a JSON header line followed by length-prefixed
 * records. The helpers form a loop: seal() streams plain bytes through the sink, open() feeds a
 * container back in pieces and turns a thrown error into text, and layoutOf() finds the record
 * boundaries so that a test can damage a chosen spot. Other containers are put together by hand or
 * read from a fixture, so the reader is not checked against the writer alone. Cancelling and the
 * password verifier are covered as well.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QtEndian>
#include <functional>
#include <variant>

#include "app/backup/backup_codec.h"
#include "app/backup/backup_records.h"
#include "app/vault/vault_crypto.h"
#include "tests/support/await_task.h"
#include "tests/support/fixtures.h"

namespace backup_codec_test {

const QString password = QStringLiteral("correct horse 42");

// The container the backup writes: the archive streamed into the sealing sink.
QByteArray seal(const QByteArray &plain, const QString &pw = password) {
  QByteArray out;
  ContainerSealer sealer = await(ContainerSealer::start(pw));
  SealingBackupSink sink(
      std::move(sealer),
      [&out](QByteArray bytes) -> QCoro::Task<> {
        out.append(bytes);
        co_return;
      },
      {}, {});
  // Written in odd pieces, as the archive writer hands them over.
  for (qsizetype at = 0; at < plain.size(); at += 1000003) {
    // 1000003 does not divide the chunk size, so chunk edges fall inside pieces: the fifth piece
    // covers bytes 4000012 to 5000014 and spans the edge at 4194304. The min trims the last piece,
    // because sliced() requires a range that lies inside the view.
    sink.write(QByteArrayView(plain).sliced(at, std::min<qsizetype>(1000003, plain.size() - at)));
    await(sink.flush());
  }
  // For empty input the loop above never runs, yet the first test expects one record, so it has to
  // appear without any write().
  await(sink.finish());
  return out;
}

// The plain text, or the failure's text ("WrongPassphraseException" for a wrong password).
std::variant<QByteArray, std::string> open(const QByteArray &container, const QString &pw = password,
                                           qsizetype piece = 777777) {
  // The offset sits behind a shared pointer because the lambda is not mutable and may be copied:
  // every copy then advances the same position instead of starting again at zero.
  auto at = std::make_shared<qsizetype>(0);
  BackupBytesSource source = [container, at, piece]() -> QCoro::Task<std::optional<QByteArray>> {
    if (*at >= container.size()) co_return std::nullopt;
    QByteArray next = container.mid(*at, piece);
    *at += next.size();
    co_return next;
  };
  QByteArray plain;
  try {
    await(BackupCodec::openChunks({}, source, {}, pw, [&plain](QByteArray bytes) -> QCoro::Task<> {
      plain.append(bytes);
      co_return;
    }));
  } catch (const std::exception &error) {
    // Chunks that were already appended to `plain` are dropped here, so a test sees either the
    // whole text or the error, never a partial result.
    return std::string(error.what());
  }
  return plain;
}

// Fills each run of 4096 bytes with a shifted version of the run before it, so that bytes from the
// wrong place show up. Byte 0 is 0, while byte 4096 is (4096 * 131 + 1) & 0xFF = 1. The sequence
// repeats after 1 MiB, when i / 4096 has gone through 256 values.
QByteArray pattern(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 4096) & 0xFF);
  return bytes;
}

// Where the parts of a container lie, as offsets from its first byte, so that tests can cut or
// flip at an exact place.
struct Layout {
  qsizetype headerEnd = 0;            // first byte after the line feed
  QList<std::pair<qsizetype, qsizetype>> records;  // offset, length including the 4-byte prefix
};

// Walks the big-endian length prefixes without decrypting anything. It expects an intact
// container: a length is taken as it stands and not compared with the bytes that remain. For a
// header alone the loop ends at once and `records` stays empty.
Layout layoutOf(const QByteArray &container) {
  Layout layout;
  layout.headerEnd = container.indexOf('\n') + 1;
  for (qsizetype at = layout.headerEnd; at + 4 <= container.size();) {
    const quint32 length = qFromBigEndian<quint32>(container.constData() + at);
    layout.records.append({at, 4 + qsizetype(length)});
    at += 4 + length;
  }
  return layout;
}

QByteArray record(const QByteArray &c, const Layout &l, int i) { return c.mid(l.records[i].first, l.records[i].second); }

// Sealing adds 28 bytes to each chunk, so an empty backup is one record of 4 + 28 bytes and a full
// chunk gives 4194304 + 28 = 4194332. Plain text of exactly two chunks must end in a full last
// record, not in an empty third one.
TEST(BackupContainer, EmptyAndExactMultiplesOfTheChunkSizeMakeNoExtraRecord) {
  const QByteArray empty = seal(QByteArray());
  const Layout emptyLayout = layoutOf(empty);
  ASSERT_EQ(emptyLayout.records.size(), 1);
  EXPECT_EQ(emptyLayout.records[0].second, 4 + 28);
  EXPECT_EQ(std::get<QByteArray>(open(empty)), QByteArray());

  const QByteArray plain = pattern(2 * backup_codec::chunkBytes);
  const QByteArray container = seal(plain);
  const Layout layout = layoutOf(container);
  ASSERT_EQ(layout.records.size(), 2);
  EXPECT_EQ(layout.records[0].second, 4 + 4194332);
  EXPECT_EQ(layout.records[1].second, 4 + 4194332);
  EXPECT_EQ(std::get<QByteArray>(open(container)), plain);

  const QByteArray header = container.left(container.indexOf('\n'));
  EXPECT_TRUE(header.startsWith(R"({"format":"marlowen-backup","v":2,"kdf":"argon2id","params":{"m":19456,"t":3,"p":1},"salt":")"));
  // A 16-byte salt takes 24 base64 characters, the last two of them padding, hence the == before
  // the closing quote.
  EXPECT_TRUE(header.endsWith(R"(==","chunk":4194304})"));
}

// The container with its header's salt replaced (the records stay as they were).
QByteArray withSalt(const QByteArray &container, const QByteArray &salt) {
  // The 8 skips the text "salt":" itself, so `start` is the first character of the value and the
  // next quote ends it. The header changes but no record is sealed again.
  const qsizetype start = container.indexOf(R"("salt":")") + 8;
  return container.left(start) + salt + container.mid(container.indexOf('"', start));
}

// A container of one record under a header of its own, made as another program would make it:
// `members` stand before the salt.
QByteArray sealedUnder(const QByteArray &members, const QByteArray &plain) {
  // `members` must be empty or end with a comma, since the salt follows directly. The header
  // leaves out the key derivation parameters and the chunk size, and the cases below expect it to
  // open all the same.
  const QByteArray salt = VaultCrypto::randomBytes(VaultCrypto::saltSize);
  const QByteArray header = R"({"format":"marlowen-backup",)" + members + R"("salt":")" + salt.toBase64() + "\"}";
  // The hash covers the header without its line feed. The five bytes after it are the record index
  // 0 in four bytes and the last flag 1, which makes 37 bytes of additional data for an only
  // record.
  QByteArray aad = QCryptographicHash::hash(header, QCryptographicHash::Sha256);
  aad.append(QByteArray::fromHex("0000000001"));
  const QByteArray sealed = VaultCrypto::sealRawAad(*VaultCrypto::deriveKeyNow(password, salt), plain, aad);
  char be[4];
  qToBigEndian(quint32(sealed.size()), be);
  return header + '\n' + QByteArray(be, 4) + sealed;
}

// Whether the first record opens decides the message: a failure there reads as a wrong password,
// as the two cannot be told apart, while a failure after a good record reads as damage. So cutting
// the last of three records leaves record 1 without the last flag and reports damage, but cutting
// the last of two leaves only record 0 and reports a wrong password.
TEST(BackupContainer, DamageIsFoundAndNamed) {
  const QByteArray plain = pattern(2 * backup_codec::chunkBytes + 1000);
  const QByteArray three = seal(plain);
  const Layout l = layoutOf(three);
  ASSERT_EQ(l.records.size(), 3);
  const QByteArray small = pattern(5000);
  const QByteArray one = seal(small);
  const QByteArray two = seal(pattern(backup_codec::chunkBytes + 10));
  const Layout l2 = layoutOf(two);
  auto flip = [](QByteArray c, qsizetype at) {
    c[at] = char(c[at] ^ 0x01);
    return c;
  };
  // Puts a chosen length in front of 64 filler bytes. The limits are 28 and 4194304 + 28, so 27
  // and 4194304 + 29 each miss by one. The expected text differs from the one for input that ends
  // early, so the length itself has to be refused before its bytes are awaited.
  auto lengthPrefix = [&one](quint32 length) {
    QByteArray c = one.left(layoutOf(one).headerEnd);
    char be[4];
    qToBigEndian(length, be);
    c.append(be, 4);
    c.append(QByteArray(64, 'x'));
    return c;
  };
  const std::string wrong = "WrongPassphraseException";
  struct Case {
    const char *name;
    QByteArray container;
    std::string failure;  // empty: opens to `expected`
    QByteArray expected;
  };
  // The header flip turns 4194304 into 4195304, which is still valid JSON; it fails because the
  // header's hash is bound into the records. In the swapped case the 1000-byte record 2 arrives at
  // index 1. Both version cases hold numbers beyond a signed 64-bit integer and must still be read
  // as records.
  const QList<Case> cases{
      {"intact, read in tiny pieces", three, "", plain},
      {"flipped byte in the header", flip(three, three.indexOf("4194304") + 3), wrong, {}},
      {"flipped byte in the first chunk", flip(three, l.records[0].first + 100), wrong, {}},
      {"flipped byte in a later chunk", flip(three, l.records[1].first + 100), "back-up beschadigd of onvolledig", {}},
      {"last of three records cut off", three.left(l.records[2].first), "back-up beschadigd of onvolledig", {}},
      {"last of two records cut off", two.left(l2.records[1].first), wrong, {}},
      {"only record cut off", one.left(layoutOf(one).headerEnd), "onverwacht einde van back-up", {}},
      {"cut inside a record", three.left(l.records[1].first + 1000), "onverwacht einde van back-up", {}},
      {"cut inside a length", three.left(l.records[1].first + 2), "onverwacht einde van back-up", {}},
      {"two records swapped",
       three.left(l.records[1].first) + record(three, l, 2) + record(three, l, 1),
       "back-up beschadigd of onvolledig", {}},
      {"a record appended", three + record(three, l, 1), "gegevens na het einde van de back-up", {}},
      {"a byte appended to a container of one record", one + "x", "gegevens na het einde van de back-up", {}},
      {"an empty salt", withSalt(one, ""), "header: \"salt\" is geen 16 bytes", {}},
      {"a salt of eight bytes", withSalt(one, "AAAAAAAAAAA="), "header: \"salt\" is geen 16 bytes", {}},
      {"a version of 1e300", sealedUnder(R"("v":1e300,)", small), "", small},
      {"a version of 2^64 - 1", sealedUnder(R"("v":18446744073709551615,)", small), "", small},
      {"length beyond a chunk", lengthPrefix(4194304 + 29), "back-up beschadigd", {}},
      {"length of 4 GiB", lengthPrefix(0xFFFFFFF0u), "back-up beschadigd", {}},
      {"length below nonce and tag", lengthPrefix(27), "back-up beschadigd", {}},
      {"empty input", QByteArray(), "geen header", {}},
      {"a megabyte without a line feed", QByteArray(1 << 20, 'a'), "geen header", {}},
      {"header not JSON", QByteArray("not json\n1234"), "ongeldige header", {}},
      {"header not an object", QByteArray("[1]\n"), "ongeldige header", {}},
      {"another format", QByteArray(R"({"format":"zip","v":2,"salt":"AAAAAAAAAAAAAAAAAAAAAA=="})" "\n"),
       "geen Marlowen-back-up", {}},
  };
  for (const Case &c : cases) {
    // The std::string makes this a comparison of text; two character pointers would compare
    // addresses. Pieces of 4093 bytes cut the three records into about 2050 parts.
    const auto result = open(c.container, password, c.name == std::string("intact, read in tiny pieces") ? 4093 : 777777);
    if (c.failure.empty()) {
      // The streamed std::get runs only when the assertion fails, which is when the variant does
      // hold the error text.
      ASSERT_TRUE(std::holds_alternative<QByteArray>(result)) << c.name << ": " << std::get<std::string>(result);
      EXPECT_EQ(std::get<QByteArray>(result), c.expected) << c.name;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
      EXPECT_EQ(std::get<std::string>(result), c.failure) << c.name;
    }
  }
  EXPECT_EQ(std::get<std::string>(open(one, QStringLiteral("other password"))), wrong);
}

// A header without "v" means that everything after the line feed is one sealed blob, with no
// length prefix and no binding to the header.
TEST(BackupContainer, VersionOneIsOneBlobWithoutAdditionalData) {
  const QByteArray salt = VaultCrypto::randomBytes(16);
  const VaultKeyPtr key = VaultCrypto::deriveKeyNow(password, salt);
  const QByteArray plain = pattern(12345);
  const QByteArray container = QByteArray(R"({"format":"marlowen-backup","salt":")") + salt.toBase64() + "\"}\n" +
                               VaultCrypto::sealRaw(*key, plain);
  EXPECT_EQ(std::get<QByteArray>(open(container)), plain);
  EXPECT_EQ(std::get<std::string>(open(container, QStringLiteral("nope"))), "WrongPassphraseException");
}

// The container holds two records. The predicate turns true once the first has been written, so
// the second must not reach the sink.
TEST(BackupContainer, CancellingStopsBeforeTheNextChunkEitherWay) {
  const QByteArray container = seal(pattern(backup_codec::chunkBytes + 10));
  int written = 0;
  auto source = std::make_shared<std::optional<QByteArray>>(container);
  EXPECT_THROW(await(BackupCodec::openChunks(
                   [&written] { return written >= 1; },
                   [source]() -> QCoro::Task<std::optional<QByteArray>> {
                     auto piece = std::move(*source);
                     // Moving from an optional leaves it engaged, so without the reset the source
                     // would go on handing out pieces and never signal its end.
                     source->reset();
                     co_return piece;
                   },
                   {}, password,
                   [&written](QByteArray) -> QCoro::Task<> {
                     ++written;
                     co_return;
                   })),
               BackupCancelledException);
  EXPECT_EQ(written, 1);

  int pieces = 0;
  QByteArray sealed;
  EXPECT_THROW(await(BackupCodec::sealChunks(
                   [&sealed] { return sealed.size() > 200; },
                   [&pieces]() -> QCoro::Task<std::optional<QByteArray>> {
                     if (pieces++ < 3) co_return QByteArray(100, 'z');
                     co_return std::nullopt;
                   },
                   {}, password,
                   [&sealed](QByteArray bytes) -> QCoro::Task<> {
                     sealed.append(bytes);
                     co_return;
                   })),
               BackupCancelledException);
}

// Compares the number of records and the length of the second, 4 + 5 + 28 = 37 bytes for both
// writers; opening the result then checks the content.
TEST(BackupContainer, TheSpecWriterAndTheStreamingSinkMakeTheSameRecords) {
  const QByteArray plain = pattern(backup_codec::chunkBytes + 5);
  QByteArray out;
  auto pieces = std::make_shared<QList<QByteArray>>(QList<QByteArray>{plain.left(backup_codec::chunkBytes), plain.mid(backup_codec::chunkBytes)});
  await(BackupCodec::sealChunks(
      {},
      [pieces]() -> QCoro::Task<std::optional<QByteArray>> {
        if (pieces->isEmpty()) co_return std::nullopt;
        co_return pieces->takeFirst();
      },
      {}, password,
      [&out](QByteArray bytes) -> QCoro::Task<> {
        out.append(bytes);
        co_return;
      }));
  const Layout a = layoutOf(out);
  const Layout b = layoutOf(seal(plain));
  ASSERT_EQ(a.records.size(), 2);
  ASSERT_EQ(b.records.size(), 2);
  EXPECT_EQ(a.records[1].second, b.records[1].second);
  EXPECT_EQ(std::get<QByteArray>(open(out)), plain);
}

// The salt is text, 24 base64 characters for 16 bytes. A malformed salt or blob has to give false
// like a wrong password, since an exception would fail the test.
TEST(BackupVerifier, OpensOnlyWithItsPassword) {
  const BackupVerifier v = EncryptedBackup::makeVerifier(QStringLiteral("Sail away 2026"));
  EXPECT_EQ(v.salt.size(), 24);
  EXPECT_TRUE(EncryptedBackup::checkVerifier(QStringLiteral("Sail away 2026"), v.salt, v.blob));
  EXPECT_FALSE(EncryptedBackup::checkVerifier(QStringLiteral("Sail away 2027"), v.salt, v.blob));
  EXPECT_FALSE(EncryptedBackup::checkVerifier(QStringLiteral("Sail away 2026"), QStringLiteral("not*base64"), v.blob));
  EXPECT_FALSE(EncryptedBackup::checkVerifier(QStringLiteral("Sail away 2026"), v.salt, QStringLiteral("AAAA")));
}

// Containers and a verifier made by another program from the file layout alone: three small
// records bound to the header, their index and the last flag; a version 1 blob; a verifier.
TEST(BackupContainer, OpensWhatAnotherProgramMade) {
  const Json made = Json::parse(readFixture(QStringLiteral("backup/made_elsewhere.json")).toStdString());
  auto text = [&made](const char *key) { return QString::fromStdString(made[key].get<std::string>()); };
  const QString pw = text("password");
  const QByteArray v2 = QByteArray::fromHex(text("v2_hex").toLatin1());
  // A header needs at least the format and a 16-byte salt, which is already more than 50 bytes, so
  // here the header line itself arrives in several pieces.
  EXPECT_EQ(std::get<QByteArray>(open(v2, pw, 50)), text("v2_plain").toUtf8());
  EXPECT_EQ(std::get<std::string>(open(v2, QStringLiteral("fjords & glaciers 9"))), "WrongPassphraseException");
  EXPECT_EQ(std::get<QByteArray>(open(QByteArray::fromHex(text("v1_hex").toLatin1()), pw)), text("v1_plain").toUtf8());
  const Json &verifier = made["verifier"];
  const QString salt = QString::fromStdString(verifier["salt"].get<std::string>());
  const QString blob = QString::fromStdString(verifier["blob"].get<std::string>());
  EXPECT_TRUE(EncryptedBackup::checkVerifier(pw, salt, blob));
  // A trailing space makes a different password: input is not trimmed before the check.
  EXPECT_FALSE(EncryptedBackup::checkVerifier(pw + QLatin1Char(' '), salt, blob));
}

}  // namespace backup_codec_test
