#pragma once
// Turning the bytes of a picture into an image, within limits: Base64 text is refused before it
// is decoded when it would exceed the byte limit, and the image decoder may not allocate more
// than the picture limit.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

// The decoded bytes of a Base64 source, or none when it is too large or not Base64.
std::optional<QByteArray> decodeBase64ImageSource(const QString &source, qint64 maxBytes);
// The picture, scaled down to `width` when given and narrower than the picture; none when the
// bytes are not a picture the decoders know or would need more than 256 MB.
std::optional<QImage> decodeImageBytes(const QByteArray &bytes, int width = 0);
