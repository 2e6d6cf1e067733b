#include "app/import/enex_reader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <array>
#include <cmath>

#include "app/data/date_time_format.h"
#include "app/data/note_tags.h"

namespace detail_enex_reader {

// An entity declared in the file may expand to no more than this many characters in all.
constexpr int kEntityExpansionLimit = 4096;

// Base64 text decoded as it arrives, in the pieces the XML reader hands out, so a picture's data
// is never held as text. White space anywhere is passed over; the result is what decoding the
// whole text with white space removed gives, strictly: any other character outside the alphabet,
// or padding that is not the last one or two of a length divisible by four, makes it invalid.
class Base64Stream {
 public:
  void feed(QStringView text) {
    // Three bytes per four characters, and up to two whole bytes waiting in the bits.
    const qsizetype need = _written + text.size() / 4 * 3 + 3;
    if (_bytes.size() < need) _bytes.resize(std::max(need, 2 * _bytes.size()));
    char *out = _bytes.data();
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    for (; at < end; ++at) {
      const char16_t unit = *at;
      const int value = unit < 128 ? kValues[unit] : (QChar(unit).isSpace() ? kSpace : kInvalid);
      if (value < 64) {
        if (_padding) _invalid = true;
        _bits = (_bits << 6) | uint32_t(value);
        _bitCount += 6;
        if (_bitCount >= 8) {
          _bitCount -= 8;
          out[_written++] = char(_bits >> _bitCount);
          _bits &= (1u << _bitCount) - 1;
        }
        ++_characters;
      } else if (value == kPad) {
        ++_padding;
        ++_characters;
      } else if (value == kInvalid) {
        _invalid = true;
        ++_characters;
      }
    }
  }

  // Whether any character other than white space came.
  bool empty() const { return _characters == 0; }

  // The bytes, or none when the text is not valid Base64.
  std::optional<QByteArray> finish() {
    if (_invalid || _padding > 2 || (_padding && _characters % 4 != 0)) return std::nullopt;
    _bytes.truncate(_written);
    _bytes.squeeze();
    return std::move(_bytes);
  }

 private:
  static constexpr int kPad = 64, kSpace = 65, kInvalid = 66;
  static constexpr std::array<int, 128> kValues = [] {
    std::array<int, 128> values{};
    values.fill(kInvalid);
    for (int i = 0; i < 26; ++i) {
      values['A' + i] = i;
      values['a' + i] = 26 + i;
    }
    for (int i = 0; i < 10; ++i) values['0' + i] = 52 + i;
    values['+'] = 62;
    values['/'] = 63;
    values['='] = kPad;
    for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'}) values[size_t(space)] = kSpace;
    return values;
  }();

  QByteArray _bytes;
  qsizetype _written = 0;
  uint32_t _bits = 0;
  int _bitCount = 0;
  qsizetype _characters = 0;
  int _padding = 0;
  bool _invalid = false;
};

struct RawResource {
  // The data element's bytes; none when it was not valid Base64.
  std::optional<QByteArray> data;
  bool hasData = false;  // the data element held more than white space
  QString mime;
  QString fileName;
  QString width;
};

struct RawNote {
  std::optional<QString> title;
  QString content;
  bool hasContent = false;
  QStringList tags;
  std::optional<QString> created;
  std::optional<QString> updated;
  QList<RawResource> resources;
  QList<std::pair<QString, EnmlTask>> tasks;  // (group, task)
};

QString innerText(QXmlStreamReader &xml) { return xml.readElementText(QXmlStreamReader::IncludeChildElements); }

// The text of the current element with everything inside it, in the order `innerText` reads it,
// decoded as Base64 piece by piece.
void readBase64(QXmlStreamReader &xml, RawResource &resource) {
  Base64Stream decoder;
  for (int depth = 0;;) {
    switch (xml.readNext()) {
      case QXmlStreamReader::Characters:
      case QXmlStreamReader::EntityReference:
        decoder.feed(xml.text());
        continue;
      case QXmlStreamReader::StartElement:
        ++depth;
        continue;
      case QXmlStreamReader::EndElement:
        if (depth-- > 0) continue;
        break;
      case QXmlStreamReader::Comment:
      case QXmlStreamReader::ProcessingInstruction:
        continue;
      default:
        if (!xml.hasError() && !xml.atEnd()) continue;
        break;
    }
    break;
  }
  resource.hasData = !decoder.empty();
  if (resource.hasData) resource.data = decoder.finish();
}

// Skips the current element with everything inside it.
void skip(QXmlStreamReader &xml) { xml.skipCurrentElement(); }

RawResource readResource(QXmlStreamReader &xml) {
  RawResource r;
  bool data = false, mime = false, width = false, attributes = false;
  while (xml.readNextStartElement()) {
    const QStringView name = xml.name();
    if (name == u"data" && !data) {
      data = true;
      readBase64(xml, r);
    } else if (name == u"mime" && !mime) {
      mime = true;
      r.mime = innerText(xml).trimmed();
    } else if (name == u"width" && !width) {
      width = true;
      r.width = innerText(xml).trimmed();
    } else if (name == u"resource-attributes" && !attributes) {
      attributes = true;
      bool fileName = false;
      while (xml.readNextStartElement()) {
        if (xml.name() == u"file-name" && !fileName) {
          fileName = true;
          r.fileName = innerText(xml).trimmed();
        } else {
          skip(xml);
        }
      }
    } else {
      skip(xml);
    }
  }
  return r;
}

void readTask(QXmlStreamReader &xml, RawNote &note) {
  std::optional<QString> group;
  EnmlTask task;
  QString status, option;
  std::optional<QString> due;
  while (xml.readNextStartElement()) {
    const QStringView name = xml.name();
    if (name == u"taskGroupNoteLevelID" && !group)
      group = innerText(xml).trimmed();
    else if (name == u"taskStatus")
      status = innerText(xml).trimmed().toLower();
    else if (name == u"dueDateUIOption")
      option = innerText(xml).trimmed().toLower();
    else if (name == u"title")
      task.title = innerText(xml).trimmed();
    else if (name == u"dueDate")
      due = innerText(xml);
    else
      skip(xml);
  }
  if (!group || group->isEmpty()) return;
  task.checked = status == QLatin1String("completed");
  task.withTime = option == QLatin1String("date_time");
  if (due) task.due = parseEnexDate(*due);
  note.tasks.append({*group, task});
}

RawNote readNote(QXmlStreamReader &xml) {
  RawNote note;
  while (xml.readNextStartElement()) {
    const QStringView name = xml.name();
    if (name == u"title" && !note.title)
      note.title = innerText(xml).trimmed();
    else if (name == u"content" && !note.hasContent) {
      note.hasContent = true;
      note.content = innerText(xml);
    } else if (name == u"tag")
      note.tags << innerText(xml);
    else if (name == u"created" && !note.created)
      note.created = innerText(xml);
    else if (name == u"updated" && !note.updated)
      note.updated = innerText(xml);
    else if (name == u"resource")
      note.resources << readResource(xml);
    else if (name == u"task")
      readTask(xml, note);
    else
      skip(xml);
  }
  return note;
}

ImportedNote convert(const RawNote &raw, const EnexReadOptions &options) {
  EnmlContext ctx;
  ctx.encryptedLabel = options.encryptedLabel;
  ctx.formatDueDate = options.formatDueDate;
  for (const RawResource &r : raw.resources) {
    if (!r.hasData) continue;
    const std::optional<QByteArray> &decoded = r.data;
    if (!decoded) throw ImportFormatError(ImportFormatIssue::badAttachmentData, "ongeldige Base64-gegevens in een bijlage");
    bool ok = false;
    const double width = r.width.toDouble(&ok);
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(*decoded, QCryptographicHash::Md5).toHex());
    ctx.resources.insert(hash, EnmlResource{r.mime, r.fileName, *decoded,
                                            ok && std::isfinite(width) ? std::optional<double>(width) : std::nullopt});
  }
  for (const auto &[group, task] : raw.tasks) ctx.tasks[group].append(task);
  const Json nodes = enmlToNodes(raw.content, ctx);
  ImportedNote note;
  note.title = raw.title.value_or(QStringLiteral("Zonder titel"));
  for (const QString &hash : ctx.usedHashes) {
    auto resource = ctx.resources.constFind(hash);
    if (resource == ctx.resources.cend()) continue;
    note.attachments.append(ImportedAttachment{hash, resource->mime, resource->fileName, resource->bytes});
  }
  note.tags = normalizeTags(raw.tags);
  if (raw.created) note.created = parseEnexDate(*raw.created);
  if (raw.updated) note.updated = parseEnexDate(*raw.updated);
  note.content = Json{{"document", {{"type", "page"}, {"children", nodes}}}};
  return note;
}

}  // namespace detail_enex_reader

struct EnexNoteStream::Reader {
  QXmlStreamReader xml;
  EnexReadOptions options;
  int ordinal = 0;
};

EnexNoteStream::EnexNoteStream(QIODevice &device, EnexReadOptions options) : _reader(std::make_unique<Reader>()) {
  _reader->xml.setDevice(&device);
  _reader->options = std::move(options);
  // The DTD an export names is never fetched (the reader has no resolver and no network); what
  // a file declares itself may not expand without bound.
  _reader->xml.setEntityExpansionLimit(detail_enex_reader::kEntityExpansionLimit);
}

EnexNoteStream::~EnexNoteStream() = default;

std::optional<EnexNoteStream::Item> EnexNoteStream::next(bool convert) {
  namespace d = detail_enex_reader;
  QXmlStreamReader &xml = _reader->xml;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement() || xml.name() != u"note") continue;
    Item item;
    item.ordinal = _reader->ordinal++;
    if (!convert) {
      d::skip(xml);
      if (xml.hasError()) break;
      return item;
    }
    d::RawNote raw = d::readNote(xml);
    if (xml.hasError()) break;
    try {
      item.note = d::convert(raw, _reader->options);
    } catch (const ImportFormatError &error) {
      item.dropped = EnexDroppedNote{raw.title.value_or(QStringLiteral("Zonder titel")), QString::fromUtf8(error.what()),
                                     error.issue()};
    } catch (const std::exception &error) {
      item.dropped = EnexDroppedNote{raw.title.value_or(QStringLiteral("Zonder titel")), QString::fromUtf8(error.what())};
    }
    return item;
  }
  if (xml.hasError())
    throw ImportFormatError(ImportFormatIssue::notEnex,
                            QStringLiteral("geen geldig ENEX-bestand (regel %1: %2)")
                                .arg(xml.lineNumber())
                                .arg(xml.errorString())
                                .toStdString(),
                            xml.lineNumber());
  return std::nullopt;
}

void readEnex(QIODevice &device, const EnexReadOptions &options, const EnexNoteSink &onNote,
              const EnexDroppedSink &onDropped) {
  EnexNoteStream stream(device, options);
  while (std::optional<EnexNoteStream::Item> item = stream.next()) {
    if (item->note) onNote(std::move(*item->note));
    else if (item->dropped && onDropped) onDropped(std::move(*item->dropped));
  }
}

QString enexDroppedSubject(const EnexDroppedNote &dropped) {
  return QStringLiteral("Notitie \"") + dropped.title + QStringLiteral("\" overslaan");
}

std::optional<ImportedNote> readEnexNoteAt(const EnexFileSource &source, int ordinal) {
  if (!source.open || ordinal < 0) return std::nullopt;
  const std::unique_ptr<QIODevice> device = source.open();
  if (!device) return std::nullopt;
  try {
    EnexNoteStream stream(*device, source.options);
    for (int skipped = 0; skipped < ordinal; ++skipped)
      if (!stream.next(false)) return std::nullopt;
    std::optional<EnexNoteStream::Item> item = stream.next();
    if (!item) return std::nullopt;
    return std::move(item->note);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

EnexReadResult importEnex(const QByteArray &bytes, const EnexReadOptions &options) {
  EnexReadResult result;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  readEnex(
      buffer, options, [&](ImportedNote note) { result.notes.append(std::move(note)); },
      [&](EnexDroppedNote dropped) { result.dropped.append(std::move(dropped)); });
  return result;
}

std::optional<UtcTime> parseEnexDate(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z?$)"));
  const QRegularExpressionMatch m = pattern.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  auto field = [&](int i) { return m.captured(i).toInt(); };
  // Out-of-range fields roll over as calendar arithmetic does: month 13 is January next year.
  QDateTime t(QDate(field(1), 1, 1), QTime(0, 0), Qt::UTC);
  t = t.addMonths(field(2) - 1).addDays(field(3) - 1).addSecs(qint64(field(4)) * 3600 + field(5) * 60 + field(6));
  return UtcTime::fromMillis(t.toMSecsSinceEpoch());
}

FormatDueDate localeDueDateFormatter(const QString &languageCode) {
  return [languageCode](UtcTime due, bool withTime) -> std::optional<QString> {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(due.micros() / 1000).toLocalTime();
    QString text = formatDateSkeleton("yMMMd", local, languageCode);
    if (withTime) text += QLatin1Char(' ') + formatDateSkeleton("jm", local, languageCode);
    return text;
  };
}
