#pragma once
// Draws an SVG document off screen into a PNG at three device pixels per logical pixel, for the
// PDF export and the inline previews. Never fails: nothing for bytes that are not a drawable SVG.
#include <QByteArray>
#include <QImage>
#include <chrono>
#include <optional>

// Pictures larger than this (in device pixels per side) are scaled down to it.
inline constexpr int kSvgRasterMaxSide = 4096;
// A drawing that takes longer than this gives nothing.
inline constexpr std::chrono::milliseconds kSvgRasterTimeLimit{6000};

// The PNG bytes of the drawing: ceil(3 × width) by ceil(3 × height) pixels, transparent
// background; none when the bytes do not parse, the drawing has no positive size or drawing it
// takes longer than the time limit.
std::optional<QByteArray> rasterizeSvg(const QByteArray &svgBytes);
// The same picture as an image (what the PNG holds), for views that draw it at once.
std::optional<QImage> rasterizeSvgImage(const QByteArray &svgBytes, double scale = 3.0,
                                        std::chrono::milliseconds limit = kSvgRasterTimeLimit);
