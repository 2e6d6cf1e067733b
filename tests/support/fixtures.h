#pragma once
// Files under tests/support/fixtures and the folder where tests write output for a person to look at.
#include <QByteArray>
#include <QString>

class QImage;

QString fixturePath(const QString &relative);
QByteArray readFixture(const QString &relative);
QString testOutputPath(const QString &fileName);
// A fresh identifier as the client makes them (a UUID without braces).
QString newId();
// The picture as PNG bytes.
QByteArray pngBytes(const QImage &image);
