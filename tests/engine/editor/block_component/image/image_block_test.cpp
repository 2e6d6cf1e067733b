/*
 * Checks the image block from its source string to its decoded pixels: sorting a source into web
 * address, Base64 text or file, reading the node's JSON into typed data, and getting bytes from
 * Base64 or from an allowed local file before they are decoded and scaled. Resizing and insertion
 * are tested without a window, through plain numbers and an EditorState. Most tests walk a table
 * of cases and print the failing row, so a new rule usually needs just a new row. The tests share
 * no state; two helpers make a PNG in memory and write a file.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/image/image_block_data.h"
#include "engine/editor/block_component/image/image_bytes.h"
#include "engine/editor/block_component/image/image_source_validator.h"
#include "engine/editor/block_component/image/insert_image.h"
#include "engine/editor/block_component/image/local_image_access.h"
#include "engine/editor/block_component/image/resizable_image_drag.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"

// The scheme is optional, which is why localhost:3000/path passes while a bare word does not.
// Ports run from 1 to 65535, 256 is too large for a part of an IPv4 address, and scheme and host
// may be in capitals. A source with a scheme such as file or javascript is refused even where the
// rest looks like a host.
TEST(ImageSourceValidator, WebAddresses) {
  struct Case {
    const char *text;
    bool valid;
  };
  const Case cases[] = {
      {"https://example.com/a.png", true},
      {"http://localhost:8080/images/a.png?x=1#top", true},
      {"localhost:3000/path", true},
      {"example.org", true},
      {"ftp://files.example.co.uk/pic.jpg", true},
      {"HTTPS://Example.COM/A.PNG", true},
      {"http://192.168.0.1/x.png", true},
      {"http://[::1]:80/x.png", true},
      {"http://xn--bcher-kva.example/x", true},
      {"", false},
      {"picture", false},                          // no top-level domain
      {"mailto:someone@example.com", false},
      {"file:///etc/passwd", false},
      {"javascript://example.com/%0aalert(1)", false},
      {"http://my_host.example.com/", false},      // underscore in the host
      {"http://example.com:0/", false},
      {"http://example.com:65536/", false},
      {"http://example.com:65535/", true},
      {"http://example.com/a b.png", false},       // blank in the path
      {"http://example.c/", false},                // one-letter top-level domain
      {"http://256.1.1.1/", false},
      {"http://-bad.example.com/", false},
      {"/home/user/picture.png", false},
      {"C:\\pictures\\a.png", false},
      {"192.168.0.1\n", false},                   // a line break after the host is no address
      {"http://192.168.0.1\n", false},
  };
  // The last two rows keep their line break through fromUtf8. A pattern that ends in $ can match
  // before a final line break, so these rows guard the end of the match.
  for (const Case &c : cases) EXPECT_EQ(ImageSourceValidator::isUrl(QString::fromUtf8(c.text)), c.valid) << c.text;
  // The fixed part is 19 characters long, so the padding gives an address of exactly 2083
  // characters, the longest accepted, and then one of 2084, the first refused.
  EXPECT_TRUE(ImageSourceValidator::isUrl(QStringLiteral("http://example.com/") + QString(2083 - 19, QLatin1Char('a'))));
  EXPECT_FALSE(ImageSourceValidator::isUrl(QStringLiteral("http://example.com/") + QString(2084 - 19, QLatin1Char('a'))));
}

// Base64 is judged by its shape: a length that is a multiple of four, with = only at the end. Thus
// "abcd=" fails with five characters and "ab=d" fails on its inner padding. The kind has no error
// value: what is neither Base64 nor a web address counts as a file, even the empty string, so the
// kind file does not promise that a file exists.
TEST(ImageSourceValidator, Base64AndSourceKinds) {
  struct Case {
    const char *text;
    bool base64;
    ImageSourceKind kind;
  };
  const Case cases[] = {
      {"abcd", true, ImageSourceKind::base64},  // four letters are bytes, never an address
      {"iVBORw0KGgo=", true, ImageSourceKind::base64},
      {"iVBORw0KGg==", true, ImageSourceKind::base64},
      {"a+/b", true, ImageSourceKind::base64},
      {"abc", false, ImageSourceKind::file},
      {"abcd=", false, ImageSourceKind::file},
      {"abcd\n", false, ImageSourceKind::file},  // a line break is no Base64 character
      {"ab=d", false, ImageSourceKind::file},
      {"", false, ImageSourceKind::file},
      {"https://example.com/a.png", false, ImageSourceKind::network},
      {"/home/user/a.png", false, ImageSourceKind::file},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ImageSourceValidator::isBase64(QString::fromUtf8(c.text)), c.base64) << c.text;
    EXPECT_EQ(imageSourceKind(QString::fromUtf8(c.text)), c.kind) << c.text;
  }
}

// The expected width is the start width plus the pointer's movement away from the image, doubled
// when the image is centred. From 400, a right strip moved by 50 gives 450, or 400 + 2 * 50 = 500
// when centred. A left strip counts the other way, so -50 gives 450 and 1000 would give -600,
// which is raised to 30.
TEST(ResizableImageDrag, WidthFollowsTheStripsAndNeverDropsBelow30) {
  struct Case {
    const char *name;
    ImageAlignment alignment;
    ResizableImageDrag::Side side;
    double dx;
    double width;
  };
  using S = ResizableImageDrag::Side;
  const Case cases[] = {
      {"right strip, left aligned", ImageAlignment::left, S::right, 50, 450},
      {"right strip, centred: both sides move", ImageAlignment::center, S::right, 50, 500},
      {"left strip, right aligned", ImageAlignment::right, S::left, -50, 450},
      {"left strip far to the right", ImageAlignment::left, S::left, 1000, 30},
      {"right strip far to the left, centred", ImageAlignment::center, S::right, -1000, 30},
  };
  for (const Case &c : cases) {
    // The drag takes pointer positions, not distances: it starts at 100 and measures each update
    // from there. If updates were added up, the first row would end at 400 + 25 + 50 = 475 instead
    // of 450.
    ResizableImageDrag drag(400, c.alignment);
    drag.start(100);
    drag.update(c.side, 100 + c.dx / 2);
    drag.update(c.side, 100 + c.dx);  // updates replace each other; only the last one counts
    EXPECT_EQ(drag.shownWidth(), c.width) << c.name;
    // end() returns the final width and also keeps it as the new resting width, which the next
    // line checks.
    EXPECT_EQ(drag.end(), c.width) << c.name;
    EXPECT_EQ(drag.shownWidth(), c.width) << c.name;  // settled: no drag in progress
  }
}

// Unusable values fall back instead of failing: an unknown alignment becomes center, and a width
// or height that is missing, null or a string becomes an empty optional. A string such as "12" is
// not converted to a number.
TEST(ImageBlockData, ReadsTheNodeWithFallbacks) {
  struct Case {
    const char *data;
    ImageAlignment alignment;
    std::optional<double> width, height;
  };
  const Case cases[] = {
      {R"({"url":"a","align":"left","width":300,"height":200.5})", ImageAlignment::left, 300, 200.5},
      {R"({"url":"a","align":"right"})", ImageAlignment::right, std::nullopt, std::nullopt},
      {R"({"url":"a","align":"justify","width":null,"height":"12"})", ImageAlignment::center, std::nullopt, std::nullopt},
      {R"({"url":"a"})", ImageAlignment::center, std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    const NodePtr node = Node::create(QStringLiteral("image"), Json::parse(c.data));
    const ImageBlockData data = ImageBlockData::fromNode(*node);
    EXPECT_EQ(data.source, QStringLiteral("a"));
    EXPECT_EQ(data.alignment, c.alignment) << c.data;
    EXPECT_EQ(data.width, c.width) << c.data;
    EXPECT_EQ(data.height, c.height) << c.data;
  }
  // The comparison is on the dumped text, so the order of the keys counts too. A new image node
  // carries its default alignment but no width or height key at all.
  EXPECT_EQ(imageNode(QStringLiteral("x"))->toJson().dump(), R"({"type":"image","data":{"url":"x","align":"center"}})");
  EXPECT_TRUE(validateImageBlockNode(*imageNode(QStringLiteral("x"))));
  EXPECT_FALSE(validateImageBlockNode(*paragraphNode(QStringLiteral("x"))));
  // The right type is not enough: this image node has empty data and a child, and is rejected.
  EXPECT_FALSE(validateImageBlockNode(*Node::create(QStringLiteral("image"), Json::object(), {imageNode(QString())})));
}

// The page is a paragraph with text at 0, an empty paragraph at 1 and a divider at 2. After an
// insertion the caret stands at the path following the one it had. That is the image itself when
// the image went in after the block, but the block behind the image when it replaced the empty
// paragraph. A range, a missing block or no selection leaves the page alone.
TEST(InsertImage, ReplacesAnEmptyParagraphOrGoesAfterTheBlock) {
  struct Case {
    const char *name;
    std::optional<Selection> selection;
    const char *types;  // the page's block types after the insertion
    std::optional<Selection> after;
  };
  const Case cases[] = {
      {"empty paragraph", Selection::single({1}, 0), "paragraph image divider", Selection::single({2}, 0)},
      {"paragraph with text", Selection::single({0}, 2), "paragraph image paragraph divider", Selection::single({1}, 0)},
      {"other block", Selection::single({2}, 0), "paragraph paragraph divider image", Selection::single({3}, 0)},
      {"range", Selection(Position({0}, 0), Position({0}, 2)), "paragraph paragraph divider", std::nullopt},
      {"missing block", Selection::single({7}, 0), "paragraph paragraph divider", std::nullopt},
      {"no selection", std::nullopt, "paragraph paragraph divider", std::nullopt},
  };
  for (const Case &c : cases) {
    // The state is given the clock's address, so the clock is declared first and is destroyed
    // last.
    FakeClock clock;
    EditorState state(Document(pageNode({paragraphNode(QStringLiteral("text")), paragraphNode(), dividerNode()})), &clock);
    state.setSelection(c.selection);
    InsertImage::insertImageNode(state, QStringLiteral("https://example.com/a.png"));
    QStringList types;
    for (const NodePtr &n : state.document().root()->children()) types << n->type();
    EXPECT_EQ(types.join(QLatin1Char(' ')), QString::fromLatin1(c.types)) << c.name;
    // An empty "after" means that nothing was inserted, so the selection must still be the one set
    // above.
    EXPECT_EQ(state.selection(), c.after ? c.after : c.selection) << c.name;
  }
}

namespace {

// QBuffer writes straight into the array it was given, so the bytes are complete on return without
// closing the buffer.
QByteArray pngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed open
// therefore ends this helper only, not the test that called it. The data is flushed when the QFile
// goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

// A shared note's "url" that is a local path may only reach the pictures the user picked and the
// application's own attachment folder, and never more bytes than the limit.
TEST(LocalImageAccess, ReadsOnlyPickedFilesAndAttachmentsWithinTheLimit) {
  QTemporaryDir root;
  const QDir dir(root.path());
  ASSERT_TRUE(dir.mkpath(QStringLiteral("attachments")));
  const QByteArray png = pngBytes(4, 4);
  writeFile(dir.filePath(QStringLiteral("attachments/a.png")), png);
  writeFile(dir.filePath(QStringLiteral("picked.png")), png);
  writeFile(dir.filePath(QStringLiteral("secret.txt")), "secret");
  writeFile(dir.filePath(QStringLiteral("big.png")), QByteArray(2000, 'x'));
  // The link's own path lies inside the allowed folder while its target does not, so a check on
  // the path text alone would let it through.
  QFile::link(dir.filePath(QStringLiteral("secret.txt")), dir.filePath(QStringLiteral("attachments/link.png")));

  // The limit is 1000 bytes. The 2000-byte big.png is allowed by name as well, so its size is the
  // only ground left for refusing it.
  LocalImageAccess access(1000);
  access.allowFolder(dir.filePath(QStringLiteral("attachments")));
  access.allowFile(dir.filePath(QStringLiteral("picked.png")));
  access.allowFile(dir.filePath(QStringLiteral("big.png")));
  struct Case {
    const char *path;
    bool readable;
  };
  const Case cases[] = {
      {"attachments/a.png", true},
      {"attachments/../attachments/a.png", true},
      {"picked.png", true},
      {"secret.txt", false},
      {"attachments/../secret.txt", false},
      {"attachments/link.png", false},  // a link out of the folder
      {"big.png", false},               // over the limit
      {"missing.png", false},
      {"attachments", false},
  };
  for (const Case &c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.path));
    // Both calls must agree on each row. mayRead() therefore covers the size limit too, not just
    // the permission.
    EXPECT_EQ(access.mayRead(path), c.readable) << c.path;
    EXPECT_EQ(access.read(path).has_value(), c.readable) << c.path;
  }
  EXPECT_EQ(*access.read(dir.filePath(QStringLiteral("picked.png"))), png);
  EXPECT_FALSE(access.mayRead(QStringLiteral("/etc/passwd")));
}

// The byte limit applies to the decoded data: 10 is too little for a PNG, 1 << 20 is ample. The
// optional second argument of decodeImageBytes() is a largest width, and the height keeps the
// proportion, so 40 x 20 limited to 20 becomes 20 x 10.
TEST(ImageBytes, DecodesWithinLimits) {
  const QByteArray png = pngBytes(40, 20);
  const QString base64 = QString::fromLatin1(png.toBase64());
  ASSERT_TRUE(decodeBase64ImageSource(base64, 1 << 20).has_value());
  EXPECT_EQ(*decodeBase64ImageSource(base64, 1 << 20), png);
  EXPECT_FALSE(decodeBase64ImageSource(base64, 10).has_value());
  EXPECT_FALSE(decodeBase64ImageSource(QStringLiteral("not base64!"), 1 << 20).has_value());

  EXPECT_EQ(decodeImageBytes(png)->size(), QSize(40, 20));
  EXPECT_EQ(decodeImageBytes(png, 20)->size(), QSize(20, 10));
  EXPECT_EQ(decodeImageBytes(png, 100)->size(), QSize(40, 20));  // never scaled up
  EXPECT_FALSE(decodeImageBytes("abcd").has_value());
}
