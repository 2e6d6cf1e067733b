/*
 * Loads an OpenType math font through HarfBuzz and answers questions about it in font units.
 * Loading fills the constants and freezes the HarfBuzz font; after that the object is shared as
 * const, and only the two caches change, under one mutex. Stretching builds on the cached metrics
 * and tries the plain glyph, then ready-made variants, then an assembly of parts. Painting uses a
 * separate raw font made from the same file bytes.
 */
#include "app/math/math_font.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>

// `fromFile` casts indices straight to HarfBuzz's enumeration; comparing the last entries catches
// a missing or extra name, though not two swapped ones.
static_assert(static_cast<int>(MathConstant::RadicalDegreeBottomRaisePercent) ==
              HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT);

// Also runs for a font given up halfway through loading, hence the null tests. `data_` is
// destroyed after this body, so the bytes outlive the blob that points into them.
MathFont::~MathFont() {
  if (font_) hb_font_destroy(font_);
  if (face_) hb_face_destroy(face_);
  if (blob_) hb_blob_destroy(blob_);
}

std::shared_ptr<const MathFont> MathFont::fromFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  std::shared_ptr<MathFont> font(new MathFont);
  font->data_ = file.readAll();
  // The blob refers to the bytes in `data_` without copying them, so `data_` must not change from
  // here on.
  font->blob_ = hb_blob_create(font->data_.constData(), static_cast<unsigned>(font->data_.size()),
                               HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  font->face_ = hb_face_create(font->blob_, 0);
  if (!hb_ot_math_has_data(font->face_)) return nullptr;
  font->font_ = hb_font_create(font->face_);
  const unsigned upem = hb_face_get_upem(font->face_);
  font->unitsPerEm_ = upem;
  // With the scale equal to the units per em, HarfBuzz reports positions and constants in plain
  // font units.
  hb_font_set_scale(font->font_, static_cast<int>(upem), static_cast<int>(upem));
  hb_font_make_immutable(font->font_);
  for (int i = 0; i < static_cast<int>(MathConstant::Count); ++i)
    font->constants_[i] = hb_ot_math_get_constant(font->font_, static_cast<hb_ot_math_constant_t>(i));
  return font;
}

std::shared_ptr<const MathFont> MathFont::packaged() {
  // Initialised once, even with several threads calling. A search that finds nothing is remembered
  // too, so a font installed later is not noticed by the running process.
  static const std::shared_ptr<const MathFont> font = [] {
    const QStringList candidates = {
        QStringLiteral("/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf"),
        QStringLiteral("/usr/share/fonts/opentype/lmodern/latinmodern-math.otf"),
        QStringLiteral("/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyretermes-math.otf"),
        QStringLiteral("/usr/share/fonts/opentype/texgyre/texgyretermes-math.otf"),
        QStringLiteral("/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyrepagella-math.otf"),
    };
    for (const QString &path : candidates)
      if (auto f = fromFile(path)) return f;
    return std::shared_ptr<const MathFont>();
  }();
  return font;
}

quint32 MathFont::glyphFor(char32_t c) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(font_, c, &glyph) ? glyph : 0;
}

MathGlyphMetrics MathFont::metrics(quint32 glyph) const {
  {
    // The lock is not held while HarfBuzz is read. Two threads may then measure the same glyph,
    // and `emplace` simply keeps the first result.
    std::lock_guard<std::mutex> lock(cacheMutex_);
    auto it = metricsCache_.find(glyph);
    if (it != metricsCache_.end()) return it->second;
  }
  MathGlyphMetrics m;
  hb_glyph_extents_t extents{};
  hb_font_get_glyph_extents(font_, glyph, &extents);
  m.advance = hb_font_get_glyph_h_advance(font_, glyph);
  m.ascent = extents.y_bearing;
  // HarfBuzz gives a negative height for ink that extends downwards: a top of 700 and a height of
  // -900 mean an ascent of 700 and a descent of 200.
  m.descent = -(extents.y_bearing + extents.height);
  m.inkLeft = extents.x_bearing;
  m.inkRight = extents.x_bearing + extents.width;
  m.italicCorrection = hb_ot_math_get_glyph_italics_correction(font_, glyph);
  m.topAccent = hb_ot_math_get_glyph_top_accent_attachment(font_, glyph);
  std::lock_guard<std::mutex> lock(cacheMutex_);
  metricsCache_.emplace(glyph, m);
  return m;
}

MathStretchedGlyph MathFont::stretch(quint32 glyph, bool vertical, double length) const {
  const hb_direction_t dir = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
  auto sizeOf = [&](quint32 g) {
    const MathGlyphMetrics m = metrics(g);
    return vertical ? m.ascent + m.descent : m.advance;
  };
  MathStretchedGlyph result;
  result.pieces.push_back({glyph, 0});
  result.length = sizeOf(glyph);
  if (result.length >= length) return result;

  hb_ot_math_glyph_variant_t variants[32];
  unsigned count = 32;
  hb_ot_math_get_glyph_variants(font_, glyph, dir, 0, &count, variants);
  // Takes the first variant that is long enough. If none is, `result` is left holding the last
  // one, which is the fallback when no assembly can be built.
  for (unsigned i = 0; i < count; ++i) {
    const double size = sizeOf(variants[i].glyph);
    result.pieces = {{variants[i].glyph, 0}};
    result.length = size;
    if (size >= length) return result;
  }

  hb_ot_math_glyph_part_t parts[16];
  unsigned partCount = 16;
  const unsigned totalParts = hb_ot_math_get_glyph_assembly(font_, glyph, dir, 0, &partCount, parts, nullptr);
  if (partCount == 0 || totalParts > 16) return result;
  const double minOverlap = hb_ot_math_get_min_connector_overlap(font_, dir);
  // Repeat the extenders until the assembly can reach the length; bounded so a huge request stays cheap.
  for (int repeats = 0; repeats <= 64; ++repeats) {
    std::vector<const hb_ot_math_glyph_part_t *> seq;
    for (unsigned i = 0; i < partCount; ++i) {
      const bool extender = parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER;
      const int times = extender ? repeats : 1;
      for (int t = 0; t < times; ++t) seq.push_back(&parts[i]);
    }
    // An assembly made only of extenders has no parts at zero repeats.
    if (seq.empty()) continue;
    double full = 0;
    double maxOverlap = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < seq.size(); ++i) {
      full += seq[i]->full_advance;
      // One overlap is used for every joint, so the shortest connector anywhere in the sequence
      // limits it.
      if (i > 0)
        maxOverlap = std::min<double>(maxOverlap, std::min(seq[i - 1]->end_connector_length, seq[i]->start_connector_length));
    }
    const std::size_t joins = seq.size() - 1;
    // Keeps the bounds of the clamp below in order; `std::clamp` is undefined when the lower bound
    // exceeds the upper.
    if (joins > 0 && maxOverlap < minOverlap) maxOverlap = minOverlap;
    const double longest = full - joins * minOverlap;
    if (longest < length && repeats < 64) continue;
    // Three parts of 500 with a minimum overlap of 20 reach at most 1460. For a length of 1400 the
    // overlap becomes (1500 - 1400) / 2 = 50 if the connectors allow it, which puts the parts at
    // 0, 450 and 900.
    double overlap = joins > 0 ? std::clamp((full - length) / joins, minOverlap, maxOverlap) : 0;
    result.pieces.clear();
    double offset = 0;
    for (std::size_t i = 0; i < seq.size(); ++i) {
      result.pieces.push_back({seq[i]->glyph, offset});
      offset += seq[i]->full_advance - overlap;
    }
    // The loop also subtracted an overlap after the last part, where nothing follows, so it is
    // added back: 1350 + 50 = 1400.
    result.length = offset + overlap;
    return result;
  }
  return result;
}

bool MathFont::shapeText(const QString &text, std::vector<MathShapedGlyph> *glyphs, double *width) const {
  hb_buffer_t *buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t *>(text.utf16()), static_cast<int>(text.size()), 0,
                      static_cast<int>(text.size()));
  // Set before the guess, which fills in only the properties that are still unset; the text
  // therefore stays left to right whatever its script.
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font_, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer, &count);
  bool ok = true;
  double x = 0;
  glyphs->clear();
  for (unsigned i = 0; i < count; ++i) {
    // Shaping goes on after a missing glyph, so the outputs are filled even when the result is
    // false.
    if (info[i].codepoint == 0) ok = false;
    glyphs->push_back({info[i].codepoint, x + pos[i].x_offset});
    x += pos[i].x_advance;
  }
  hb_buffer_destroy(buffer);
  *width = x;
  return ok;
}

QRawFont MathFont::rawFont(double pixelSize) const {
  // Sizes are rounded to 1/64 pixel so that nearly equal ones share a font: 12.3 becomes key 787,
  // which is 12.296875 pixels.
  const int key = static_cast<int>(std::lround(pixelSize * 64));
  const QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return QRawFont(data_, key / 64.0, QFont::PreferNoHinting);
  std::lock_guard<std::mutex> lock(cacheMutex_);
  auto it = rawFonts_.find(key);
  if (it != rawFonts_.end()) return it->second;
  QRawFont raw(data_, key / 64.0, QFont::PreferNoHinting);
  rawFonts_.emplace(key, raw);
  return raw;
}
