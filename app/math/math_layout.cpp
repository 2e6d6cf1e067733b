/*
 * Turns a parsed formula into positioned glyphs and rules by recursive box building in the manner
 * of TeX. `list` lays out each atom, settles the atom classes and adds the spacing between them;
 * `atom` builds a nucleus and attaches its scripts, and most nuclei call `list` again for their
 * parts. Each step returns a box relative to its own baseline, which the caller shifts into place.
 * Font constants are scaled to pixels on the way, and a time limit or a missing character ends the
 * whole layout with a MathSyntaxError.
 */
#include "app/math/math_layout.h"

#include "app/math/math_font.h"
#include "app/math/math_parser.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace detail_math_layout {

using C = MathConstant;

// A style is passed by value, so the derived styles below never affect the caller's. Cramped is
// only switched on by them and otherwise inherited: everything inside a denominator or subscript
// stays cramped, which keeps superscripts lower there.
struct Style {
  MathStyleLevel level = MathStyleLevel::Display;
  bool cramped = false;

  bool isDisplay() const { return level == MathStyleLevel::Display; }
  bool isScript() const { return level == MathStyleLevel::Script || level == MathStyleLevel::ScriptScript; }
  Style superscript() const {
    Style s = *this;
    s.level = (level == MathStyleLevel::Display || level == MathStyleLevel::Text) ? MathStyleLevel::Script
                                                                                  : MathStyleLevel::ScriptScript;
    return s;
  }
  Style subscript() const {
    Style s = superscript();
    s.cramped = true;
    return s;
  }
  // Goes down one level at a time, Display to Text to Script, whereas a superscript jumps from
  // Display straight to Script.
  Style numerator() const {
    Style s = *this;
    s.level = level == MathStyleLevel::Display ? MathStyleLevel::Text
              : level == MathStyleLevel::Text  ? MathStyleLevel::Script
                                               : MathStyleLevel::ScriptScript;
    return s;
  }
  Style denominator() const {
    Style s = numerator();
    s.cramped = true;
    return s;
  }
  Style crampedStyle() const {
    Style s = *this;
    s.cramped = true;
    return s;
  }
};

// A laid-out piece in pixels with its origin at the left end of the baseline. Offsets in y grow
// downwards, while `ascent` and `descent` are distances above and below the baseline.
struct Box {
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double italic = 0;
  double topAccent = -1;  // the attachment point of a lone glyph, -1 elsewhere
  std::vector<MathLayoutGlyph> glyphs;
  std::vector<QRectF> rules;

  // Copies the child in at an offset, where a negative `dy` raises it: a child with ascent 8 and
  // descent 2 placed at -5 reaches 13 up, and its descent of -3 changes nothing. `width` is left
  // alone, so the caller must set it. Rules do not count towards the extents unless the child
  // already included them.
  void place(const Box &child, double dx, double dy) {
    for (MathLayoutGlyph g : child.glyphs) {
      g.x += static_cast<float>(dx);
      g.y += static_cast<float>(dy);
      glyphs.push_back(g);
    }
    for (const QRectF &r : child.rules) rules.push_back(r.translated(dx, dy));
    ascent = std::max(ascent, child.ascent - dy);
    descent = std::max(descent, child.descent + dy);
  }
};

// TeX's spacing between atom classes: 0 none, 1 thin, 2 medium, 3 thick; negative only outside
// script styles. Rows: left atom; columns: right atom (Ord Op Bin Rel Open Close Punct Inner).
const int kSpacing[8][8] = {
    {0, 1, -2, -3, 0, 0, 0, -1},   {1, 1, 0, -3, 0, 0, 0, -1},     {-2, -2, 0, 0, -2, 0, 0, -2},
    {-3, -3, 0, 0, -3, 0, 0, -3},  {0, 0, 0, 0, 0, 0, 0, 0},       {0, 1, -2, -3, 0, 0, 0, -1},
    {-1, -1, 0, -1, -1, -1, -1, -1}, {-1, 1, -2, -3, -1, 0, -1, -1},
};

// Serves one formula: the time limit runs from construction. The font is held by reference and
// must outlive the engine.
class Engine {
 public:
  Engine(const MathFont &font, double pixelSize) : font_(font), basePixelSize_(pixelSize) { timer_.start(); }

  // Works in two passes because a binary operator's class depends on both neighbours: first all
  // pieces are laid out, then classes are settled and the pieces are put in a row.
  Box list(const MathList &items, Style style) {
    checkBudget();
    struct Piece {
      Box box;
      MathAtomClass atomClass;
      bool isAtom;
    };
    std::vector<Piece> pieces;
    pieces.reserve(items.size());
    for (const MathNode &node : items) {
      if (node.kind == MathNodeKind::StyleChange) {
        // `style` is this call's own copy, so the change reaches the rest of this list and the
        // lists nested in it, but not the enclosing one.
        style.level = node.style;
        continue;
      }
      if (node.kind == MathNodeKind::Space) {
        Box space;
        space.width = node.amount * pixelSize(style);
        // Marked as no atom, so explicit space is passed over when neighbours are compared: the
        // atoms on either side still get their class spacing in addition to it.
        pieces.push_back({std::move(space), MathAtomClass::Ord, false});
        continue;
      }
      pieces.push_back({atom(node, style), node.atomClass, true});
    }
    // A binary operator with nothing to combine on one side is an ordinary symbol.
    int previous = -1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (!pieces[i].isAtom) continue;
      MathAtomClass &cls = pieces[i].atomClass;
      if (cls == MathAtomClass::Bin) {
        // In "a+-b" the plus follows an ordinary atom and stays binary, while the minus follows a
        // binary one and becomes ordinary, so it sits close to the b. `previous` is tested again
        // below, so the Op used for "none" never indexes anything.
        const MathAtomClass p = previous < 0 ? MathAtomClass::Op : pieces[previous].atomClass;
        if (previous < 0 || p == MathAtomClass::Bin || p == MathAtomClass::Op || p == MathAtomClass::Rel ||
            p == MathAtomClass::Open || p == MathAtomClass::Punct)
          cls = MathAtomClass::Ord;
      }
      // Here the right neighbour decides: in "(a+)" the plus was accepted as binary but has no
      // right operand, so it is changed after the fact.
      if ((cls == MathAtomClass::Rel || cls == MathAtomClass::Close || cls == MathAtomClass::Punct) && previous >= 0 &&
          pieces[previous].atomClass == MathAtomClass::Bin)
        pieces[previous].atomClass = MathAtomClass::Ord;
      previous = static_cast<int>(i);
    }
    std::size_t last = pieces.size();
    for (std::size_t i = pieces.size(); i-- > 0;)
      if (pieces[i].isAtom) {
        last = i;
        break;
      }
    // The same for an operator that ends the list, where no later atom could trigger the change
    // above. `last` equals the size when the list holds no atoms.
    if (last < pieces.size() && pieces[last].atomClass == MathAtomClass::Bin) pieces[last].atomClass = MathAtomClass::Ord;

    Box out;
    // A mu is 1/18 em. At 18 pixels a binary plus gets 4 pixels on each side and a relation 5; in
    // script styles these negative table entries count as 0.
    const double mu = pixelSize(style) / 18.0;
    previous = -1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].isAtom) {
        if (previous >= 0) {
          int s = kSpacing[static_cast<int>(pieces[previous].atomClass)][static_cast<int>(pieces[i].atomClass)];
          if (s < 0) s = style.isScript() ? 0 : -s;
          out.width += (s == 1 ? 3 : s == 2 ? 4 : s == 3 ? 5 : 0) * mu;
        }
        previous = static_cast<int>(i);
      }
      // The running width is the pen position. A negative space moves it back, so the next piece
      // overlaps the one before.
      out.place(pieces[i].box, out.width, 0);
      out.width += pieces[i].box.width;
    }
    // A list with a single piece passes on its italic correction and accent point, so a braced
    // single letter takes accents at the same spot as the bare letter.
    if (pieces.size() == 1) {
      out.italic = pieces[0].box.italic;
      out.topAccent = pieces[0].box.topAccent;
    }
    return out;
  }

 private:
  const MathFont &font_;
  double basePixelSize_;
  QElapsedTimer timer_;

  // Called for every list and atom, so deeply nested input is stopped on the way rather than after
  // the work is done.
  void checkBudget() {
    if (timer_.elapsed() > 500) throw MathSyntaxError(QStringLiteral("formula takes too long to lay out"));
  }

  // Both script sizes are percentages of the base size, not of the enclosing style: at 20 pixels a
  // constant of 70 gives 14 at any depth.
  double pixelSize(Style style) const {
    switch (style.level) {
      case MathStyleLevel::Script:
        return basePixelSize_ * font_.constant(C::ScriptPercentScaleDown) / 100.0;
      case MathStyleLevel::ScriptScript:
        return basePixelSize_ * font_.constant(C::ScriptScriptPercentScaleDown) / 100.0;
      default:
        return basePixelSize_;
    }
  }
  // Pixels per font unit in this style. Metrics are multiplied by it, and lengths handed to
  // `stretch` are divided by it.
  double scale(Style style) const { return pixelSize(style) / font_.unitsPerEm(); }
  double k(C c, Style style) const { return font_.constant(c) * scale(style); }

  quint32 glyphOf(char32_t c) const {
    const quint32 g = font_.glyphFor(c);
    if (g == 0) throw MathSyntaxError(QStringLiteral("character U+%1 is not in the math font").arg(uint(c), 4, 16, QChar(u'0')));
    return g;
  }

  Box glyphBox(quint32 glyph, Style style) const {
    const double s = scale(style);
    const MathGlyphMetrics m = font_.metrics(glyph);
    Box b;
    b.width = m.advance * s;
    b.ascent = m.ascent * s;
    b.descent = m.descent * s;
    b.italic = m.italicCorrection * s;
    // A top accent value of 0 is treated as absent and replaced by the middle of the advance.
    b.topAccent = (m.topAccent != 0 ? m.topAccent : m.advance / 2) * s;
    b.glyphs.push_back({glyph, static_cast<float>(pixelSize(style)), 0, 0});
    return b;
  }

  // A glyph grown to `length` pixels; vertical growth is centred on the math axis.
  Box stretched(char32_t c, bool vertical, double length, Style style) {
    const double s = scale(style);
    const MathStretchedGlyph grown = font_.stretch(glyphOf(c), vertical, length / s);
    Box b;
    // A single horizontal glyph already stands on the baseline and needs no shifting.
    if (grown.pieces.size() == 1 && !vertical) return glyphBox(grown.pieces.front().glyph, style);
    const double axis = k(C::AxisHeight, style);
    // Heights here are measured upwards from the baseline: with the axis at 5 and a length of 20
    // the glyph runs from -5 to 15.
    const double bottom = axis - grown.length * s / 2;
    for (const auto &piece : grown.pieces) {
      const MathGlyphMetrics m = font_.metrics(piece.glyph);
      Box p = glyphBox(piece.glyph, style);
      if (vertical) {
        // A piece's offset marks the bottom of its ink, while `place` wants its baseline, which
        // lies `descent` higher; the sign turns because y grows downwards.
        const double baselineUp = bottom + piece.offset * s + m.descent * s;
        b.place(p, 0, -baselineUp);
        b.width = std::max(b.width, p.width);
      } else {
        b.place(p, piece.offset * s, 0);
        b.width = std::max(b.width, piece.offset * s + p.width);
      }
    }
    if (grown.pieces.size() == 1) b.italic = font_.metrics(grown.pieces.front().glyph).italicCorrection * s;
    return b;
  }

  // A delimiter of 0 draws nothing but still takes 0.12 em of width.
  Box delimiter(char32_t c, double length, Style style) {
    if (c == 0) {
      Box null;
      null.width = 0.12 * pixelSize(style);
      return null;
    }
    return stretched(c, true, length, style);
  }

  Box atom(const MathNode &node, Style style) {
    checkBudget();
    Box base = nucleus(node, style);
    if (!node.hasSub && !node.hasSup) return base;
    const bool isOperator = node.atomClass == MathAtomClass::Op;
    // An explicit 1 forces limits in any style, 0 leaves it to `displayLimits` in display style,
    // and -1 fails both tests and falls through to scripts at the side.
    const bool useLimits = isOperator && (node.limits == 1 || (node.limits == 0 && node.displayLimits && style.isDisplay()));
    if (useLimits) return limits(base, node, style);
    const bool baseIsChar = node.kind == MathNodeKind::Symbol && !node.isLargeOperator;
    return scripts(base, node, style, baseIsChar, node.isLargeOperator);
  }

  Box nucleus(const MathNode &node, Style style) {
    switch (node.kind) {
      case MathNodeKind::Symbol:
        return symbol(node, style);
      case MathNodeKind::Group:
        return list(node.body, style);
      case MathNodeKind::Fraction:
        return fraction(node, style);
      case MathNodeKind::Radical:
        return radical(node, style);
      case MathNodeKind::LeftRight:
        // The body is laid out first because its extents decide how long the delimiters must grow.
        return leftRight(node.left, list(node.body, style), node.right, style);
      case MathNodeKind::FixedDelim: {
        const double em = pixelSize(style);
        // The clamp keeps the index within 1 to 4, so the leading 0 is never used. Level 2 at 10
        // pixels asks for a length of 18.
        const double heights[] = {0, 1.2, 1.8, 2.4, 3.0};
        return delimiter(node.codepoint, heights[std::clamp(node.sizeLevel, 1, 4)] * em, style);
      }
      case MathNodeKind::Accent:
        return accent(node, style);
      case MathNodeKind::OverUnderBar:
        return bar(node, style);
      case MathNodeKind::Text:
        return text(node.text, style);
      case MathNodeKind::Matrix:
        return matrix(node, style);
      // `list` handles these two kinds itself before it calls `atom`; the empty box only completes
      // the switch.
      case MathNodeKind::Space:
      case MathNodeKind::StyleChange:
        break;
    }
    return Box{};
  }

  Box symbol(const MathNode &node, Style style) {
    quint32 glyph = glyphOf(node.codepoint);
    if (!node.isLargeOperator) return glyphBox(glyph, style);
    Box b;
    if (style.isDisplay()) {
      const double minHeight = font_.constant(C::DisplayOperatorMinHeight);
      const MathStretchedGlyph grown = font_.stretch(glyph, true, minHeight);
      // Only a single larger glyph is taken; if the font answers with an assembly of parts, the
      // normal glyph stays.
      if (grown.pieces.size() == 1) glyph = grown.pieces.front().glyph;
    }
    b = glyphBox(glyph, style);
    // Large operators sit centred on the math axis.
    const double shift = (b.ascent - b.descent) / 2 - k(C::AxisHeight, style);
    // With ascent 14, descent 6 and the axis at 5 the shift is 4 - 5 = -1: the operator moves up
    // by 1 and then reaches 15 above and 5 below, centred on 5.
    Box centred;
    centred.width = b.width;
    centred.italic = b.italic;
    centred.place(b, 0, shift);
    return centred;
  }

  Box text(const QString &content, Style style) {
    std::vector<MathShapedGlyph> shaped;
    double width = 0;
    if (!font_.shapeText(content, &shaped, &width))
      throw MathSyntaxError(QStringLiteral("text has characters that the math font lacks"));
    const double s = scale(style);
    Box b;
    for (const MathShapedGlyph &g : shaped) {
      Box p = glyphBox(g.glyph, style);
      // Shaped positions are in font units and already include kerning, so they are scaled rather
      // than summed again from the advances.
      b.place(p, g.x * s, 0);
    }
    b.width = width * s;
    return b;
  }

  Box limits(const Box &base, const MathNode &node, Style style) {
    Box sup, sub;
    if (node.hasSup) sup = list(node.sup, style.superscript());
    if (node.hasSub) sub = list(node.sub, style.subscript());
    const double width = std::max({base.width, node.hasSup ? sup.width : 0.0, node.hasSub ? sub.width : 0.0});
    Box out;
    out.width = width;
    out.place(base, (width - base.width) / 2, 0);
    if (node.hasSup) {
      // The larger of two demands wins. With a base ascent of 10, a gap of 2, an upper limit
      // reaching 1 below its baseline and a minimum rise of 4, the limit's baseline goes to 10 +
      // max(3, 4) = 14.
      const double rise = base.ascent + std::max(k(C::UpperLimitGapMin, style) + sup.descent, k(C::UpperLimitBaselineRiseMin, style));
      // The limits follow the operator's slant: the upper one moves right by half the italic
      // correction, the lower one left by the same amount.
      out.place(sup, (width - sup.width) / 2 + base.italic / 2, -rise);
    }
    if (node.hasSub) {
      const double drop = base.descent + std::max(k(C::LowerLimitGapMin, style) + sub.ascent, k(C::LowerLimitBaselineDropMin, style));
      out.place(sub, (width - sub.width) / 2 - base.italic / 2, drop);
    }
    return out;
  }

  Box scripts(const Box &base, const MathNode &node, Style style, bool baseIsChar, bool largeOperator) {
    Box sup, sub;
    if (node.hasSup) sup = list(node.sup, style.superscript());
    if (node.hasSub) sub = list(node.sub, style.subscript());
    // `u` is how far the superscript is raised and `v` how far the subscript drops. A single
    // character starts from 0, while a taller base starts from its own top and bottom edges so
    // that the scripts stay near its corners.
    double u = baseIsChar ? 0 : base.ascent - k(C::SuperscriptBaselineDropMax, style);
    double v = baseIsChar ? 0 : base.descent + k(C::SubscriptBaselineDropMin, style);
    if (node.hasSup)
      u = std::max({u, k(style.cramped ? C::SuperscriptShiftUpCramped : C::SuperscriptShiftUp, style),
                    sup.descent + k(C::SuperscriptBottomMin, style)});
    if (node.hasSub && !node.hasSup) v = std::max({v, k(C::SubscriptShiftDown, style), sub.ascent - k(C::SubscriptTopMax, style)});
    if (node.hasSub && node.hasSup) {
      v = std::max(v, k(C::SubscriptShiftDown, style));
      const double gap = (u - sup.descent) - (sub.ascent - v);
      double needed = k(C::SubSuperscriptGapMin, style) - gap;
      if (needed > 0) {
        // The superscript rises first, but its bottom goes no higher than the font's limit; the
        // subscript takes the rest. With a gap of 3, a minimum of 4, the superscript's bottom at 5
        // and a limit of 5.5, `u` grows by 0.5 and `v` by 0.5.
        const double raise = std::min(needed, k(C::SuperscriptBottomMaxWithSubscript, style) - (u - sup.descent));
        if (raise > 0) {
          u += raise;
          needed -= raise;
        }
        if (needed > 0) v += needed;
      }
    }
    Box out;
    out.place(base, 0, 0);
    double right = base.width;
    if (node.hasSup) {
      // For an ordinary base the superscript clears the slant. For a large operator it starts at
      // the plain width, and the subscript is pulled left by the italic correction instead.
      const double x = base.width + (largeOperator ? 0 : base.italic);
      out.place(sup, x, -u);
      right = std::max(right, x + sup.width);
    }
    if (node.hasSub) {
      const double x = base.width - (largeOperator ? base.italic : 0);
      out.place(sub, x, v);
      right = std::max(right, x + sub.width);
    }
    out.width = right + k(C::SpaceAfterScript, style);
    return out;
  }

  Box fraction(const MathNode &node, Style style) {
    Style outer = style;
    // `outer` replaces the surrounding style for everything here, including shifts and gaps. The
    // small form only steps down from Display to Text, so inside a script it does not enlarge the
    // fraction.
    if (node.bigDisplayFraction) outer.level = MathStyleLevel::Display;
    if (node.smallTextFraction && outer.level == MathStyleLevel::Display) outer.level = MathStyleLevel::Text;
    const Box num = list(node.body, outer.numerator());
    const Box den = list(node.second, outer.denominator());
    const bool display = outer.isDisplay();
    const double axis = k(C::AxisHeight, outer);
    double u, v;
    Box out;
    const double nullSpace = 0.12 * pixelSize(outer);
    const double width = std::max(num.width, den.width);
    if (node.hasRule) {
      const double t = k(C::FractionRuleThickness, outer);
      u = k(display ? C::FractionNumeratorDisplayStyleShiftUp : C::FractionNumeratorShiftUp, outer);
      v = k(display ? C::FractionDenominatorDisplayStyleShiftDown : C::FractionDenominatorShiftDown, outer);
      const double numGap = k(display ? C::FractionNumDisplayStyleGapMin : C::FractionNumeratorGapMin, outer);
      const double denGap = k(display ? C::FractionDenomDisplayStyleGapMin : C::FractionDenominatorGapMin, outer);
      // Makes sure the numerator clears the rule: with the axis at 5, a rule of 1, a gap of 2 and
      // a descent of 3, `u` is at least 10.5, so the ink ends at 7.5, 2 above the rule's top edge
      // at 5.5.
      u = std::max(u, numGap + axis + t / 2 + num.descent);
      v = std::max(v, denGap + den.ascent - axis + t / 2);
      out.rules.push_back(QRectF(nullSpace, -(axis + t / 2), width, t));
      // `place` sees only child boxes, so the rule's own extents have to be entered by hand.
      out.ascent = axis + t / 2;
      out.descent = -(axis - t / 2);
    } else {
      u = k(display ? C::StackTopDisplayStyleShiftUp : C::StackTopShiftUp, outer);
      v = k(display ? C::StackBottomDisplayStyleShiftDown : C::StackBottomShiftDown, outer);
      const double gapMin = k(display ? C::StackDisplayStyleGapMin : C::StackGapMin, outer);
      const double gap = (u - num.descent) - (den.ascent - v);
      if (gap < gapMin) {
        // Without a rule the missing gap is shared equally, so both halves move apart by the same
        // amount.
        u += (gapMin - gap) / 2;
        v += (gapMin - gap) / 2;
      }
    }
    out.place(num, nullSpace + (width - num.width) / 2, -u);
    out.place(den, nullSpace + (width - den.width) / 2, v);
    out.width = width + 2 * nullSpace;
    return out;
  }

  Box radical(const MathNode &node, Style style) {
    const Box base = list(node.body, style.crampedStyle());
    const double t = k(C::RadicalRuleThickness, style);
    double gap = k(style.isDisplay() ? C::RadicalDisplayStyleVerticalGap : C::RadicalVerticalGap, style);
    // The sign has to span the body, the gap above it and the rule.
    const double target = base.ascent + base.descent + gap + t;
    const double s = scale(style);
    const MathStretchedGlyph grown = font_.stretch(glyphOf(0x221A), true, target / s);
    const double length = grown.length * s;
    // The font offers fixed sizes, so the sign can be too long. Half of the surplus widens the gap
    // above the body and the rest hangs below: for a target of 20 and a sign of 24 the gap grows
    // by 2.
    if (length > target) gap += (length - target) / 2;
    const double top = base.ascent + gap + t;
    // `top` and `bottom` are heights above the baseline; a negative `bottom` lies below it.
    const double bottom = top - length;

    Box sign;
    for (const auto &piece : grown.pieces) {
      const MathGlyphMetrics m = font_.metrics(piece.glyph);
      const Box p = glyphBox(piece.glyph, style);
      sign.place(p, 0, -(bottom + piece.offset * s + m.descent * s));
      sign.width = std::max(sign.width, p.width);
    }

    Box out;
    double x = 0;
    if (!node.second.empty()) {
      Style degreeStyle = style;
      degreeStyle.level = MathStyleLevel::ScriptScript;
      const Box degree = list(node.second, degreeStyle);
      // The degree's lower edge sits at a percentage of the sign's height: with `bottom` at -8, a
      // length of 24 and 60 percent it is at 6.4 above the baseline.
      const double raise = bottom + length * font_.constant(C::RadicalDegreeBottomRaisePercent) / 100.0;
      const double before = k(C::RadicalKernBeforeDegree, style);
      out.place(degree, before, -(raise + degree.descent));
      // The kern after the degree can be negative to tuck it into the sign; the lower bound keeps
      // the sign from starting left of the origin.
      x = std::max(0.0, before + degree.width + k(C::RadicalKernAfterDegree, style));
    }
    out.place(sign, x, 0);
    x += sign.width;
    // The rule starts at the sign's right edge and shares its top, so the two join into one shape.
    out.rules.push_back(QRectF(x, -top, base.width, t));
    out.place(base, x, 0);
    out.width = x + base.width;
    out.ascent = std::max(out.ascent, top + k(C::RadicalExtraAscender, style));
    return out;
  }

  Box leftRight(char32_t left, const Box &body, char32_t right, Style style) {
    const double axis = k(C::AxisHeight, style);
    // Delimiters are centred on the axis, so the side of the body that reaches further from it
    // decides for both.
    const double half = std::max(body.ascent - axis, body.descent + axis);
    const double em = pixelSize(style);
    // The delimiters may fall slightly short of the body. With an em of 10, a half of 20 gives
    // max(36.04, 35) = 36.04, and a half of 100 gives max(180.2, 195) = 195, so the shortfall
    // never exceeds half an em.
    const double length = std::max(half * 2 * 0.901, 2 * half - 0.5 * em);
    const Box l = delimiter(left, length, style);
    const Box r = delimiter(right, length, style);
    Box out;
    out.place(l, 0, 0);
    out.place(body, l.width, 0);
    out.place(r, l.width + body.width, 0);
    out.width = l.width + body.width + r.width;
    return out;
  }

  Box accent(const MathNode &node, Style style) {
    const Box base = list(node.body, style.crampedStyle());
    Box mark = node.stretchAccent ? stretched(node.codepoint, false, base.width, style) : glyphBox(glyphOf(node.codepoint), style);
    // A base without an attachment point of its own, marked by -1, is accented at the middle of
    // its width.
    const double baseAttach = base.topAccent >= 0 ? base.topAccent : base.width / 2;
    // Combining marks have no advance and their ink left of the origin: attach them by their ink centre.
    double markAttach = mark.width / 2;
    if (mark.glyphs.size() == 1) {
      const MathGlyphMetrics m = font_.metrics(mark.glyphs.front().glyph);
      markAttach = m.advance > 0 ? mark.topAccent : (m.inkLeft + m.inkRight) / 2 * scale(style);
    }
    // Accents are drawn for a base of the font's accent base height, so only the excess is added:
    // a base of 9 against 5 lifts the mark by 4, and a lower base does not pull it down.
    const double shift = std::max(0.0, base.ascent - k(C::AccentBaseHeight, style));
    Box out;
    out.place(base, 0, 0);
    out.place(mark, baseAttach - markAttach, -shift);
    // The mark does not count towards the width, so a wide accent can overhang without pushing the
    // neighbours away.
    out.width = base.width;
    out.italic = base.italic;
    return out;
  }

  Box bar(const MathNode &node, Style style) {
    // Only a bar above cramps the body, as it limits the room for superscripts.
    const Box base = list(node.body, node.over ? style.crampedStyle() : style);
    Box out;
    out.place(base, 0, 0);
    out.width = base.width;
    if (node.over) {
      const double gap = k(C::OverbarVerticalGap, style);
      const double t = k(C::OverbarRuleThickness, style);
      out.rules.push_back(QRectF(0, -(base.ascent + gap + t), base.width, t));
      out.ascent = base.ascent + gap + t + k(C::OverbarExtraAscender, style);
    } else {
      const double gap = k(C::UnderbarVerticalGap, style);
      const double t = k(C::UnderbarRuleThickness, style);
      out.rules.push_back(QRectF(0, base.descent + gap, base.width, t));
      out.descent = base.descent + gap + t + k(C::UnderbarExtraDescender, style);
    }
    return out;
  }

  Box matrix(const MathNode &node, Style style) {
    Style cellStyle = style;
    // Cells are set in Text or Display whatever the surrounding style, so a matrix inside a script
    // is not shrunk. `em` follows the cells, not the surroundings.
    cellStyle.level = node.displayCells ? MathStyleLevel::Display : MathStyleLevel::Text;
    cellStyle.cramped = false;
    const double em = pixelSize(cellStyle);
    // Exactly "rl" selects alternating right and left columns that form pairs, as in aligned
    // equations.
    const bool pairs = node.columnAlign == QLatin1String("rl");
    std::size_t columns = 0;
    for (const auto &row : node.rows) columns = std::max(columns, row.size());
    std::vector<std::vector<Box>> cells(node.rows.size());
    // Gives even an empty row a height: at 10 pixels each row is at least 8.5 above and 3.5 below
    // its baseline.
    std::vector<double> colWidth(columns, 0), rowAscent(node.rows.size(), 0.85 * em), rowDescent(node.rows.size(), 0.35 * em);
    for (std::size_t r = 0; r < node.rows.size(); ++r) {
      for (std::size_t c = 0; c < node.rows[r].size(); ++c) {
        Box cell;
        if (pairs && c % 2 == 1) {
          // The right half of an aligned pair starts after an empty atom, so "&=" keeps its spacing.
          MathList withLead;
          MathNode lead;
          // An empty group counts as an ordinary atom of zero width, so a relation that opens the
          // cell gets its 5 mu on the left.
          lead.kind = MathNodeKind::Group;
          withLead.push_back(lead);
          withLead.insert(withLead.end(), node.rows[r][c].begin(), node.rows[r][c].end());
          cell = list(withLead, cellStyle);
        } else {
          cell = list(node.rows[r][c], cellStyle);
        }
        colWidth[c] = std::max(colWidth[c], cell.width);
        rowAscent[r] = std::max(rowAscent[r], cell.ascent);
        rowDescent[r] = std::max(rowDescent[r], cell.descent);
        cells[r].push_back(std::move(cell));
      }
    }
    // A lone left brace gets 0.2 em between rows; otherwise display cells get 0.3 em and other
    // matrices nothing extra.
    const double rowGap = node.left == '{' && node.right == 0 ? 0.2 * em : (node.displayCells ? 0.3 * em : 0.0);
    double height = 0;
    for (std::size_t r = 0; r < node.rows.size(); ++r) height += rowAscent[r] + rowDescent[r] + (r ? rowGap : 0);
    const double axis = k(C::AxisHeight, style);
    Box body;
    double y = -(axis + height / 2);  // top edge, downwards from the baseline
    for (std::size_t r = 0; r < node.rows.size(); ++r) {
      if (r) y += rowGap;
      y += rowAscent[r];
      double x = 0;
      for (std::size_t c = 0; c < columns; ++c) {
        // Rows may have fewer cells than the widest one; missing cells draw nothing, but `x` still
        // advances so that the columns stay aligned.
        if (c < cells[r].size()) {
          const qsizetype alignIndex = pairs ? static_cast<qsizetype>(c % 2)
                                             : std::min<qsizetype>(static_cast<qsizetype>(c), node.columnAlign.size() - 1);
          const QChar a = node.columnAlign.at(alignIndex);
          const double slack = colWidth[c] - cells[r][c].width;
          body.place(cells[r][c], x + (a == u'l' ? 0 : a == u'r' ? slack : slack / 2), y);
        }
        x += colWidth[c];
        // Within a pair there is no gap, so both halves meet at the alignment point; after each
        // pair comes 2 em.
        if (c + 1 < columns) x += pairs ? (c % 2 == 1 ? 2 * em : 0) : node.columnGap * em;
      }
      body.width = std::max(body.width, x);
      y += rowDescent[r];
    }
    // The rows are centred on the axis of the surrounding style: a height of 40 with the axis at 5
    // reaches 25 up and 15 down.
    body.ascent = std::max(body.ascent, axis + height / 2);
    body.descent = std::max(body.descent, height / 2 - axis);
    if (node.left == 0 && node.right == 0) return body;
    return leftRight(node.left, body, node.right, style);
  }
};

}  // namespace detail_math_layout

// Starts uncramped in the given style. A MathSyntaxError from the engine passes through to the
// caller, so there is no partial layout. Glyphs and rules come out relative to the left end of the
// formula's baseline, with y growing downwards.
MathLayout layoutMath(const MathList &list, const MathFont &font, double pixelSize, MathStyleLevel style) {
  detail_math_layout::Engine engine(font, pixelSize);
  detail_math_layout::Style start;
  start.level = style;
  detail_math_layout::Box box = engine.list(list, start);
  MathLayout out;
  out.width = box.width;
  out.ascent = box.ascent;
  out.descent = box.descent;
  out.glyphs = std::move(box.glyphs);
  out.rules = std::move(box.rules);
  return out;
}
