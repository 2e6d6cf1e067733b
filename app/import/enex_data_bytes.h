#pragma once
// Attachment data of an ENEX export taken straight from the file's bytes. Base64 text turned into
// UTF-16 by the XML reader costs most of an export's reading time, so a device between the file
// and the reader decodes a resource's plain Base64 `data` element itself and hands the reader the
// element with its text left out: only its line breaks (line numbers stay those of the file) and
// a processing instruction that names the decoded bytes. Anything the reader would read
// differently goes through untouched: data holding markup, CDATA, comments or entity references,
// a file whose internal DTD subset may declare markup, a file in another encoding than UTF-8.
#include <QByteArray>
#include <QIODevice>
#include <QStringView>
#include <optional>
#include <vector>

// Base64 text decoded as it arrives, in pieces, so a picture's data is never held as text. White
// space anywhere is passed over; the result is what decoding the whole text with white space
// removed gives, strictly: any other character outside the alphabet, or padding that is not the
// last one or two of a length divisible by four, makes it invalid.
class EnexBase64Stream {
 public:
  void feed(QStringView text);
  void feed(QByteArrayView asciiText);
  // Whether any character other than white space came.
  bool empty() const { return _characters == 0; }
  // The bytes, or none when the text is not valid Base64.
  std::optional<QByteArray> finish();

 private:
  template <typename Unit, typename IsSpace>
  void feedUnits(const Unit *at, const Unit *end, IsSpace isSpace);

  QByteArray _bytes;
  qsizetype _written = 0;
  uint32_t _bits = 0;
  int _bitCount = 0;
  qsizetype _characters = 0;
  int _padding = 0;
  bool _invalid = false;
};

// A data element decoded from the bytes: whether it held more than white space, and its bytes
// (none when they were not valid Base64).
struct EnexDecodedData {
  bool hasData = false;
  std::optional<QByteArray> bytes;
};

class EnexDataBytes final : public QIODevice {
 public:
  explicit EnexDataBytes(QIODevice &file);

  bool isSequential() const override { return true; }

  // The target of the processing instruction that stands for a decoded element's text.
  static constexpr QStringView kTarget = u"enex-data";
  // Whether this device wrote an instruction with that data (the file cannot guess its key).
  bool wrote(QStringView instructionData) const;
  // The decoded element the instruction's data names, once; none when it is no longer here.
  std::optional<EnexDecodedData> take(QStringView instructionData);

 protected:
  qint64 readData(char *data, qint64 maxSize) override;
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  enum class State { start, text, tag, comment, cdata, instruction, doctype, data, through };
  enum class Kind : uint8_t { note, resource, other };

  bool step();
  bool fill();
  bool ensure(qsizetype count);
  qsizetype available() const { return _in.size() - _at; }
  bool startsWith(QByteArrayView prefix) const;
  void checkDeclaration();
  void scanUntil(QByteArrayView terminator);
  void scanTag();
  void scanDoctype();
  void startTag(bool selfClosing);
  void scanData();
  qsizetype dataEndTag();
  void fallBack();
  void put(QByteArrayView bytes) { _out.append(bytes.data(), bytes.size()); }
  void passThrough(qsizetype count);

  QIODevice &_file;
  QByteArray _in;
  qsizetype _at = 0;
  bool _end = false;
  QByteArray _out;  // what the reader gets next, before anything further of the file
  qsizetype _outAt = 0;
  State _state = State::start;
  bool _pause = false;  // a read ends after a decoded element, so the reader takes it before the next
  // The element tags scanned so far, and what they say.
  QByteArray _tagName;
  bool _inQuote = false;
  char _quote = 0;
  char _last = 0;
  bool _endTag = false;
  bool _nameDone = false;
  std::vector<Kind> _open;
  int _notes = 0;
  QByteArray _dataName;  // the qualified name of the data element whose text is being read
  QByteArray _raw;       // its text so far, given to the reader as it stands when it is not plain
  QByteArray _nonce;
  quint64 _serial = 0;
  std::optional<std::pair<quint64, EnexDecodedData>> _decoded;
};
