#pragma once
// Open Location Codes: encoding a point, testing codes, and decoding a full code to its area.
#include <QString>

#include <optional>

struct OlcCodeArea {
  double latitudeLo = 0, longitudeLo = 0, latitudeHi = 0, longitudeHi = 0;
  int codeLength = 0;
  double latitudeCenter() const;
  double longitudeCenter() const;
};

// `codeLength` is 2, 4, 6, 8 or 10 to 15; other lengths give an empty text.
QString olcEncode(double latitude, double longitude, int codeLength = 10);
bool olcIsValid(const QString &code);
bool olcIsShort(const QString &code);
bool olcIsFull(const QString &code);
// The area of a full code; none for anything else.
std::optional<OlcCodeArea> olcDecode(const QString &code);
