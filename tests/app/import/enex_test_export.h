#pragma once
// ENEX exports made by the tests: `notes` notes, each with a paragraph and, with `pictureBytes`,
// one attached picture of that size; and a source to read one from memory.
#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QIODevice>

#include "app/import/enex_reader.h"

namespace enex_test {

inline QByteArray noteOf(int i, int pictureBytes) {
  const QByteArray n = QByteArray::number(i);
  QByteArray picture;
  QByteArray media;
  QByteArray resource;
  if (pictureBytes > 0) {
    picture.fill(char('a' + i % 26), pictureBytes);
    const QByteArray hash = QCryptographicHash::hash(picture, QCryptographicHash::Md5).toHex();
    media = "<en-media hash=\"" + hash + "\" type=\"image/png\"/>";
    resource = "<resource><data encoding=\"base64\">" + picture.toBase64() +
               "</data><mime>image/png</mime></resource>";
  }
  return "<note><title>Note " + n + "</title><content><![CDATA[<en-note><div>Text of note " + n + "</div>" + media +
         "</en-note>]]></content><updated>20240102T090000Z</updated>" + resource + "</note>\n";
}

// Written to `out` note by note, so a large export is never held whole.
inline void writeExport(QIODevice &out, int notes, int pictureBytes = 0) {
  out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<en-export>\n");
  for (int i = 0; i < notes; ++i) out.write(noteOf(i, pictureBytes));
  out.write("</en-export>\n");
}

inline QByteArray exportOf(int notes, int pictureBytes = 0) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  writeExport(out, notes, pictureBytes);
  return out.data();
}

// A source over an export held in memory.
inline EnexFileSource sourceOf(const QByteArray &enex) {
  EnexFileSource source;
  source.open = [enex]() -> std::unique_ptr<QIODevice> {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(enex);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  };
  return source;
}

}  // namespace enex_test
