/*
 * Reads ENEX as a stream, one note element at a time. EnexNoteStream finds the element, readNote
 * gathers its raw text and decoded attachments, and convert turns these into an ImportedNote once
 * the whole element has been read. Broken XML throws and ends the reading, while a failed
 * conversion costs only that note, which comes back as dropped. Every note element gets the next
 * ordinal, also when skipped or dropped, so a place found in one reading holds in the next. The
 * other readers here are built on that stream.
 */
#include "app/import/enex_reader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <cmath>

#include "app/data/date_time_format.h"
#include "app/data/note_tags.h"
#include "app/import/enex_data_bytes.h"

namespace detail_enex_reader {

// An entity declared in the file may expand to no more than this many characters in all.
constexpr int kEntityExpansionLimit = 4096;

// Decoding problems are only recorded here and judged in convert: an empty data element leaves the
// attachment out, while invalid or lost data fails the note.
struct RawResource {
  // The data element's bytes; none when it was not valid Base64.
  std::optional<QByteArray> data;
  bool hasData = false;  // the data element held more than white space
  bool lost = false;     // its decoded bytes did not reach the reader
  QString mime;
  QString fileName;
  QString width;
};

// The optionals also record that an element was seen, so the first title, created and updated
// count. The content has its own flag, because an empty text is a valid first value.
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

// Text inside child elements is included; with Qt's default behaviour a child element would raise
// an error and end the reading of the file.
QString innerText(QXmlStreamReader &xml) { return xml.readElementText(QXmlStreamReader::IncludeChildElements); }

// The text of the current element with everything inside it, in the order `innerText` reads it,
// decoded as Base64 piece by piece; or the bytes `fromBytes` decoded for it.
void readBase64(QXmlStreamReader &xml, RawResource &resource, EnexDataBytes *fromBytes) {
  EnexBase64Stream decoder;
  std::optional<EnexDecodedData> decoded;
  // Depth counts the open child elements. Inside the switch, continue fetches the next token,
  // while break leads to the break below it and ends the loop.
  for (int depth = 0;;) {
    switch (xml.readNext()) {
      case QXmlStreamReader::Characters:
      case QXmlStreamReader::EntityReference:
        // The XML reader may deliver one text in several pieces, so the decoder has to carry its
        // state from one to the next.
        decoder.feed(xml.text());
        continue;
      case QXmlStreamReader::StartElement:
        ++depth;
        continue;
      case QXmlStreamReader::EndElement:
        // An end tag at depth 0 closes the data element itself; any other closes a child.
        if (depth-- > 0) continue;
        break;
      case QXmlStreamReader::ProcessingInstruction:
        // One written by the file itself is read over, as the reader reads any other.
        if (fromBytes && depth == 0 && xml.processingInstructionTarget() == EnexDataBytes::kTarget &&
            fromBytes->wrote(xml.processingInstructionData())) {
          decoded = fromBytes->take(xml.processingInstructionData());
          // When the bytes cannot be handed over, the loss is recorded, so that convert does not
          // take the attachment for an empty one.
          resource.lost = !decoded;
        }
        continue;
      case QXmlStreamReader::Comment:
        continue;
      default:
        // Stops at an error or the end of the input, so a file cut off within the data does not
        // loop forever.
        if (!xml.hasError() && !xml.atEnd()) continue;
        break;
    }
    break;
  }
  if (decoded) {
    // The text the reader saw of it is its line breaks alone.
    resource.hasData = decoded->hasData;
    resource.data = std::move(decoded->bytes);
    return;
  }
  resource.hasData = !decoder.empty();
  // Data stays without a value when the text was not valid Base64, while hasData remains true;
  // convert tells the two cases apart by that pair.
  if (resource.hasData) resource.data = decoder.finish();
}

// Skips the current element with everything inside it.
void skip(QXmlStreamReader &xml) { xml.skipCurrentElement(); }

RawResource readResource(QXmlStreamReader &xml, EnexDataBytes *fromBytes) {
  RawResource r;
  bool data = false, mime = false, width = false, attributes = false;
  // Each branch must consume its child element to the end. Otherwise readNextStartElement would
  // meet the child's end tag, return false and end the loop early. The flags let the first element
  // of each name count and skip repeats.
  while (xml.readNextStartElement()) {
    const QStringView name = xml.name();
    if (name == u"data" && !data) {
      data = true;
      readBase64(xml, r, fromBytes);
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

// The group and the task's fields may come in any order, so they are gathered first and judged
// after the loop.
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
  // Tasks reach the content by their group, so one without a group has no place to go and is left
  // out.
  if (!group || group->isEmpty()) return;
  task.checked = status == QLatin1String("completed");
  task.withTime = option == QLatin1String("date_time");
  if (due) task.due = parseEnexDate(*due);
  note.tasks.append({*group, task});
}

// The order of the child elements does not matter, since nothing is converted until all are read.
// Tags, resources and tasks add up; of the title, content and dates the first one counts.
RawNote readNote(QXmlStreamReader &xml, EnexDataBytes *fromBytes) {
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
      note.resources << readResource(xml, fromBytes);
    else if (name == u"task")
      readTask(xml, note);
    else
      skip(xml);
  }
  return note;
}

// Works in a fixed order: the context gets its resources and tasks before enmlToNodes runs, and
// usedHashes is read after it, when the content has been walked. It throws when an attachment's
// data is unusable, and next turns that into a dropped note.
ImportedNote convert(const RawNote &raw, const EnexReadOptions &options) {
  EnmlContext ctx;
  ctx.encryptedLabel = options.encryptedLabel;
  ctx.formatDueDate = options.formatDueDate;
  for (const RawResource &r : raw.resources) {
    // Tested before hasData, because a lost attachment may look empty and would then vanish
    // without a word.
    if (r.lost) throw ImportFormatError(ImportFormatIssue::other, "bijlagegegevens niet bij de lezer aangekomen");
    if (!r.hasData) continue;
    const std::optional<QByteArray> &decoded = r.data;
    if (!decoded) throw ImportFormatError(ImportFormatIssue::badAttachmentData, "ongeldige Base64-gegevens in een bijlage");
    bool ok = false;
    const double width = r.width.toDouble(&ok);
    // ENML names an attachment by the MD5 of its bytes in hex, so the key is computed from the
    // decoded data. Attachments with equal bytes share one entry, and the last one's name and type
    // stay.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(*decoded, QCryptographicHash::Md5).toHex());
    // A width counts only when it is a finite number: "300" gives 300, while "auto" or an absent
    // width gives none.
    ctx.resources.insert(hash, EnmlResource{r.mime, r.fileName, *decoded,
                                            ok && std::isfinite(width) ? std::optional<double>(width) : std::nullopt});
  }
  for (const auto &[group, task] : raw.tasks) ctx.tasks[group].append(task);
  const Json nodes = enmlToNodes(raw.content, ctx);
  ImportedNote note;
  note.title = raw.title.value_or(QStringLiteral("Zonder titel"));
  for (const QString &hash : ctx.usedHashes) {
    auto resource = ctx.resources.constFind(hash);
    // The content may name a hash for which the note has no resource; such a hash adds no
    // attachment. Resources the content does not use are left out too.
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

// The order of the members matters: xml may read from fromBytes, and as members are destroyed in
// reverse order, xml goes first.
struct EnexNoteStream::Reader {
  std::unique_ptr<EnexDataBytes> fromBytes;
  QXmlStreamReader xml;
  EnexReadOptions options;
  int ordinal = 0;
};

// The device is not owned and must outlive the stream. With the fromBytes path the XML reader
// reads through EnexDataBytes instead of directly from the device.
EnexNoteStream::EnexNoteStream(QIODevice &device, EnexReadOptions options, EnexDataPath path)
    : _reader(std::make_unique<Reader>()) {
  if (path == EnexDataPath::fromBytes) _reader->fromBytes = std::make_unique<EnexDataBytes>(device);
  _reader->xml.setDevice(_reader->fromBytes ? static_cast<QIODevice *>(_reader->fromBytes.get()) : &device);
  _reader->options = std::move(options);
  // The DTD an export names is never fetched (the reader has no resolver and no network); what
  // a file declares itself may not expand without bound.
  _reader->xml.setEntityExpansionLimit(detail_enex_reader::kEntityExpansionLimit);
}

EnexNoteStream::~EnexNoteStream() = default;

// Gives the next note element, or nothing at the end of the file. Without convert the item carries
// only its ordinal, neither a note nor a drop.
std::optional<EnexNoteStream::Item> EnexNoteStream::next(bool convert) {
  namespace d = detail_enex_reader;
  QXmlStreamReader &xml = _reader->xml;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement() || xml.name() != u"note") continue;
    Item item;
    // The number is taken before anything can fail, so a dropped note still uses up its place.
    item.ordinal = _reader->ordinal++;
    if (!convert) {
      d::skip(xml);
      if (xml.hasError()) break;
      return item;
    }
    d::RawNote raw = d::readNote(xml, _reader->fromBytes.get());
    // A note cut short by an XML error is not converted; the loop ends and the error is thrown
    // below.
    if (xml.hasError()) break;
    try {
      item.note = d::convert(raw, _reader->options);
    } catch (const ImportFormatError &error) {
      // This handler keeps the kind of problem as well as its text; the general one below has only
      // the text.
      item.dropped = EnexDroppedNote{raw.title.value_or(QStringLiteral("Zonder titel")), QString::fromUtf8(error.what()),
                                     error.issue()};
    } catch (const std::exception &error) {
      item.dropped = EnexDroppedNote{raw.title.value_or(QStringLiteral("Zonder titel")), QString::fromUtf8(error.what())};
    }
    return item;
  }
  // The loop ends both at a proper end and at an error, and only hasError tells them apart.
  if (xml.hasError())
    throw ImportFormatError(ImportFormatIssue::notEnex,
                            QStringLiteral("geen geldig ENEX-bestand (regel %1: %2)")
                                .arg(xml.lineNumber())
                                .arg(xml.errorString())
                                .toStdString(),
                            xml.lineNumber());
  return std::nullopt;
}

// Notes are handed over as they are read, so those before an XML error have already reached onNote
// when the exception leaves. Without onDropped, dropped notes pass unreported.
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

// Reads from the start of the file each time: for ordinal 3 it skips three elements unconverted
// and converts the fourth. A file that does not open, too few notes, broken XML and a dropped note
// all give the same empty answer.
std::optional<ImportedNote> readEnexNoteAt(const EnexFileSource &source, int ordinal) {
  if (!source.open || ordinal < 0) return std::nullopt;
  // Declared before the stream, so that the device is still there when the stream is destroyed.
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

// Collects all notes and drops in memory; an XML error still leaves as an exception, and the
// partial result is lost with it.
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

// Reads "20250305T140709Z" as 5 March 2025, 14:07:09 UTC; the time is taken as UTC without the Z
// too. Text of another shape gives none.
std::optional<UtcTime> parseEnexDate(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z?$)"));
  const QRegularExpressionMatch m = pattern.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  auto field = [&](int i) { return m.captured(i).toInt(); };
  // Out-of-range fields roll over as calendar arithmetic does: month 13 is January next year.
  QDateTime t(QDate(field(1), 1, 1), QTime(0, 0), Qt::UTC);
  // Month and day are added as offsets from 1 January, hence the minus one. February 30 in 2025 is
  // thus 1 February plus 29 days, which is 2 March.
  t = t.addMonths(field(2) - 1).addDays(field(3) - 1).addSecs(qint64(field(4)) * 3600 + field(5) * 60 + field(6));
  return UtcTime::fromMillis(t.toMSecsSinceEpoch());
}

FormatDueDate localeDueDateFormatter(const QString &languageCode) {
  // The language code is captured by value, because the formatter may be called after this
  // function has returned.
  return [languageCode](UtcTime due, bool withTime) -> std::optional<QString> {
    // The due moment is shown in the computer's local time, so the day can differ from the UTC day
    // in the file.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(due.micros() / 1000).toLocalTime();
    QString text = formatDateSkeleton("yMMMd", local, languageCode);
    if (withTime) text += QLatin1Char(' ') + formatDateSkeleton("jm", local, languageCode);
    return text;
  };
}
