#pragma once
// multipart/form-data bodies, as browsers and the storage client send uploads: the parts with
// their field names, file names, content types and exact bytes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace localbackend {

struct FormPart {
  QString name;            // the form field
  QString fileName;        // empty for a plain field
  QByteArray contentType;  // empty when the part names none
  QByteArray data;         // the part's bytes, exactly as sent
  bool isFile() const { return !fileName.isEmpty(); }
};

// True for a Content-Type of multipart/form-data.
bool isMultipartForm(const QByteArray &contentType);
// The app's upload form is one file and a few fields.
constexpr int maxFormParts = 16;
// The parts of `body` under the boundary that `contentType` names; nothing when the body is not a
// complete form or has more than `maxFormParts` parts.
std::optional<QList<FormPart>> parseMultipartForm(const QByteArray &contentType, const QByteArray &body);

}  // namespace localbackend
