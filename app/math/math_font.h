#pragma once
// A math font read through HarfBuzz: the MATH table's constants, glyph metrics, size variants and
// assemblies, and the raw font that paints its glyphs. All lengths are in font units.
#include <QByteArray>
#include <QRawFont>
#include <QString>

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

// Same order as the MATH table's constant list (and HarfBuzz's enumeration of it).
enum class MathConstant {
  ScriptPercentScaleDown, ScriptScriptPercentScaleDown, DelimitedSubFormulaMinHeight, DisplayOperatorMinHeight,
  MathLeading, AxisHeight, AccentBaseHeight, FlattenedAccentBaseHeight, SubscriptShiftDown, SubscriptTopMax,
  SubscriptBaselineDropMin, SuperscriptShiftUp, SuperscriptShiftUpCramped, SuperscriptBottomMin,
  SuperscriptBaselineDropMax, SubSuperscriptGapMin, SuperscriptBottomMaxWithSubscript, SpaceAfterScript,
  UpperLimitGapMin, UpperLimitBaselineRiseMin, LowerLimitGapMin, LowerLimitBaselineDropMin, StackTopShiftUp,
  StackTopDisplayStyleShiftUp, StackBottomShiftDown, StackBottomDisplayStyleShiftDown, StackGapMin,
  StackDisplayStyleGapMin, StretchStackTopShiftUp, StretchStackBottomShiftDown, StretchStackGapAboveMin,
  StretchStackGapBelowMin, FractionNumeratorShiftUp, FractionNumeratorDisplayStyleShiftUp,
  FractionDenominatorShiftDown, FractionDenominatorDisplayStyleShiftDown, FractionNumeratorGapMin,
  FractionNumDisplayStyleGapMin, FractionRuleThickness, FractionDenominatorGapMin, FractionDenomDisplayStyleGapMin,
  SkewedFractionHorizontalGap, SkewedFractionVerticalGap, OverbarVerticalGap, OverbarRuleThickness,
  OverbarExtraAscender, UnderbarVerticalGap, UnderbarRuleThickness, UnderbarExtraDescender, RadicalVerticalGap,
  RadicalDisplayStyleVerticalGap, RadicalRuleThickness, RadicalExtraAscender, RadicalKernBeforeDegree,
  RadicalKernAfterDegree, RadicalDegreeBottomRaisePercent,
  Count
};

struct MathGlyphMetrics {
  double advance = 0;
  double ascent = 0;   // ink above the baseline
  double descent = 0;  // ink below the baseline
  double italicCorrection = 0;
  double topAccent = 0;  // horizontal attachment point of accents
  double inkLeft = 0;    // left edge of the ink
  double inkRight = 0;   // right edge of the ink
};

// A glyph grown along one axis: one variant, or the pieces of an assembly with their offsets from
// the start (bottom for vertical growth, left for horizontal).
struct MathStretchedGlyph {
  struct Piece {
    quint32 glyph = 0;
    double offset = 0;
  };
  std::vector<Piece> pieces;
  double length = 0;  // the covered length along the axis
};

struct MathShapedGlyph {
  quint32 glyph = 0;
  double x = 0;
};

class MathFont {
 public:
  ~MathFont();
  MathFont(const MathFont &) = delete;
  MathFont &operator=(const MathFont &) = delete;

  // Reads a font file; nullptr when it cannot be read or has no MATH table.
  static std::shared_ptr<const MathFont> fromFile(const QString &path);
  // The first packaged math font found on this machine, loaded once; nullptr when there is none.
  static std::shared_ptr<const MathFont> packaged();

  double unitsPerEm() const { return unitsPerEm_; }
  double constant(MathConstant c) const { return constants_[static_cast<int>(c)]; }

  // 0 when the font has no glyph for the character.
  quint32 glyphFor(char32_t c) const;
  MathGlyphMetrics metrics(quint32 glyph) const;
  // The smallest variant or assembly of the glyph that covers `length`, or the largest there is.
  MathStretchedGlyph stretch(quint32 glyph, bool vertical, double length) const;
  // Text shaped left to right; false when a character has no glyph.
  bool shapeText(const QString &text, std::vector<MathShapedGlyph> *glyphs, double *width) const;

  // The font at a pixel size for painting; made once per size on the application's thread. A raw
  // font lives only as long as the thread that made it (its face goes with the thread's font
  // data), so another thread gets a font of its own each time.
  QRawFont rawFont(double pixelSize) const;

 private:
  MathFont() = default;

  QByteArray data_;
  hb_blob_t *blob_ = nullptr;
  hb_face_t *face_ = nullptr;
  hb_font_t *font_ = nullptr;
  double unitsPerEm_ = 1000;
  std::array<double, static_cast<int>(MathConstant::Count)> constants_{};

  mutable std::mutex cacheMutex_;
  mutable std::unordered_map<quint32, MathGlyphMetrics> metricsCache_;
  mutable std::unordered_map<int, QRawFont> rawFonts_;
};
