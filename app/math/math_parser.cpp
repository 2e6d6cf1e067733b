/*
 * Turns TeX-style formula source into a tree of MathNode lists by recursive descent, with pos_ as
 * the one cursor all the methods share. parseList collects atoms until a token that ends the list,
 * and leaves that token unread so that the caller which opened the construct can check and consume
 * it. parseAtom, parseCommand, parseArgument and parseEnvironment call back into one another for
 * nested parts, while depth_ and nodes_ bound the work. Errors leave as MathSyntaxError, without a
 * partial tree.
 */
#include "app/math/math_parser.h"

#include "app/math/math_symbols.h"

#include <QChar>
#include <QStringList>

namespace detail_math_parser {

// Where a list ends; the caller decides whether the token that ended it is allowed there.
struct ListEnd {
  // Callers fill these flags by position, as in ListEnd{false, false, true} for a cell, so
  // reordering the fields would change which token ends their lists.
  bool group = false;     // '}'
  bool optional = false;  // ']' of \sqrt[...]
  bool cell = false;      // '&', '\\' and \end inside an environment
  bool right = false;     // \right
};

// Good for one formula: the cursor, the node count and the variant are not reset after a parse,
// and a throw leaves them wherever they stood.
class Parser {
 public:
  Parser(const QString &source, const MathParserLimits &limits) : src_(source), limits_(limits) {}

  MathList parseAll() {
    // Checked before any parsing, so the length limit also bounds the cells and text that are not
    // counted as nodes.
    if (src_.size() > limits_.maxLength) throw MathSyntaxError(QStringLiteral("formula too long"));
    // With no flag set, parseList returns at the end of the source and throws on tokens such as
    // '}' or '&' that would close something.
    MathList list = parseList(ListEnd{});
    if (!atEnd()) throw MathSyntaxError(QStringLiteral("unexpected '%1'").arg(src_.at(pos_)));
    return list;
  }

 private:
  // Held by reference, so the source string must outlive the parser; the limits are copied.
  const QString &src_;
  MathParserLimits limits_;
  qsizetype pos_ = 0;
  int depth_ = 0;
  // Counts up over the whole parse, unlike depth_, which falls again when a nested part is done.
  int nodes_ = 0;
  // The alphabet for letters being read now; parseVariantArgument changes it for the length of one
  // argument.
  MathVariant variant_ = MathVariant::Normal;

  // Ties the depth to the C++ scope, so that early returns also give the level back. Code that can
  // recurse without passing through parseList needs a guard of its own, or long input could
  // exhaust the stack.
  struct DepthGuard {
    Parser &p;
    explicit DepthGuard(Parser &parser) : p(parser) {
      if (++p.depth_ > p.limits_.maxDepth) throw MathSyntaxError(QStringLiteral("formula nested too deeply"));
    }
    ~DepthGuard() { --p.depth_; }
  };

  bool atEnd() const { return pos_ >= src_.size(); }
  // Yields a null QChar at the end of the source, so callers can compare it with a token without
  // testing atEnd first.
  QChar peekChar() const { return atEnd() ? QChar() : src_.at(pos_); }

  void countNode() {
    // With maxNodes at 3, the third node is accepted and the fourth throws.
    if (++nodes_ > limits_.maxNodes) throw MathSyntaxError(QStringLiteral("formula too large"));
  }

  // A '%' drops the rest of its line, and the newline then goes as ordinary space. An escaped \%
  // is not affected, because the backslash is met first and read as a command.
  void skipSpaceAndComments() {
    while (!atEnd()) {
      const QChar c = src_.at(pos_);
      if (c.isSpace()) {
        ++pos_;
      } else if (c == u'%') {
        while (!atEnd() && src_.at(pos_) != u'\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // A command name after the backslash at pos_: letters, or one other character.
  QString peekCommand(qsizetype *length) const {
    // Does not move pos_. The length includes the backslash, so "\alpha" gives the name "alpha"
    // and length 6, and the caller adds that to pos_ once it decides to take the command.
    qsizetype i = pos_ + 1;
    if (i >= src_.size()) throw MathSyntaxError(QStringLiteral("lone backslash"));
    if (!src_.at(i).isLetter() || src_.at(i).unicode() > 127) {
      *length = 2;
      return QString(src_.at(i));
    }
    while (i < src_.size() && src_.at(i).unicode() < 128 && src_.at(i).isLetter()) ++i;
    *length = i - pos_;
    return src_.mid(pos_ + 1, i - pos_ - 1);
  }

  // Needs at least one unread character, which the callers of parseAtom make sure of. A surrogate
  // pair is joined into one code point, and half a pair throws.
  char32_t readCodepoint() {
    const QChar c = src_.at(pos_++);
    if (c.isHighSurrogate() && !atEnd() && src_.at(pos_).isLowSurrogate())
      return QChar::surrogateToUcs4(c, src_.at(pos_++));
    if (c.isSurrogate()) throw MathSyntaxError(QStringLiteral("broken character"));
    return c.unicode();
  }

  void expect(QChar c) {
    skipSpaceAndComments();
    if (peekChar() != c) throw MathSyntaxError(QStringLiteral("expected '%1'").arg(c));
    ++pos_;
  }

  // The flags apply to this list alone and are not inherited: inside a cell, a '&' within braces
  // throws, since the inner list was opened with the group flag only.
  MathList parseList(const ListEnd &end) {
    DepthGuard guard(*this);
    MathList list;
    for (;;) {
      skipSpaceAndComments();
      if (atEnd()) {
        // Running out of input is fine for the outermost list only; with a flag set, a closing
        // token is still owed.
        if (end.group || end.optional || end.cell || end.right)
          throw MathSyntaxError(QStringLiteral("formula ends inside a group"));
        return list;
      }
      const QChar c = peekChar();
      if (c == u'}') {
        if (!end.group) throw MathSyntaxError(QStringLiteral("unmatched '}'"));
        return list;
      }
      // Elsewhere ']' falls through to parseAtom as an ordinary character, so an index can contain
      // one inside braces, as in \sqrt[{]}]{x}.
      if (c == u']' && end.optional) return list;
      if (c == u'&') {
        if (!end.cell) throw MathSyntaxError(QStringLiteral("'&' outside an environment"));
        return list;
      }
      if (c == u'\'') {
        // Unicode fonts draw the prime raised at full size, so primes are atoms of their own and
        // later scripts attach to the last of them.
        while (peekChar() == u'\'') {
          ++pos_;
          list.push_back(symbolNode(0x2032, MathAtomClass::Ord));
        }
        continue;
      }
      if (c == u'^' || c == u'_') {
        // A script with nothing to sit on gets an empty group as its base: "^2" becomes a Group
        // without a body and with superscript 2. A style change draws nothing itself, so it cannot
        // carry the script either.
        if (list.empty() || list.back().kind == MathNodeKind::StyleChange) {
          list.push_back(makeNode(MathNodeKind::Group));
        }
        // The reference to the last node stays valid because the scripts are parsed into lists of
        // their own, and nothing is appended to this list meanwhile.
        parseScripts(list.back());
        continue;
      }
      if (c == u'\\') {
        qsizetype length = 0;
        const QString name = peekCommand(&length);
        // These commands belong to parseEnvironment, so they are left unread for it to tell a new
        // row from the end.
        if (name == QLatin1String("\\") || name == QLatin1String("end") || name == QLatin1String("cr")) {
          if (!end.cell) throw MathSyntaxError(QStringLiteral("line break outside an environment"));
          return list;
        }
        if (name == QLatin1String("right")) {
          if (!end.right) throw MathSyntaxError(QStringLiteral("\\right without \\left"));
          return list;
        }
        if (name == QLatin1String("limits") || name == QLatin1String("nolimits")) {
          pos_ += length;
          // The operator may already have scripts, as in \sum_a\limits^b, since they are stored on
          // the same node and it is still the last one.
          if (list.empty() || list.back().atomClass != MathAtomClass::Op)
            throw MathSyntaxError(QStringLiteral("\\%1 not after an operator").arg(name));
          // 1 forces limits and -1 forbids them; a later command overwrites an earlier one.
          list.back().limits = name == QLatin1String("limits") ? 1 : -1;
          continue;
        }
      }
      list.push_back(parseAtom());
    }
  }

  // Takes the scripts in either order, so x^a_b and x_b^a give the same node. The hasSup and
  // hasSub flags live on the node, which catches a second superscript even when \limits came
  // between the two.
  void parseScripts(MathNode &base) {
    for (;;) {
      skipSpaceAndComments();
      const QChar c = peekChar();
      if (c == u'^') {
        ++pos_;
        if (base.hasSup) throw MathSyntaxError(QStringLiteral("double superscript"));
        base.sup = parseArgument();
        base.hasSup = true;
      } else if (c == u'_') {
        ++pos_;
        if (base.hasSub) throw MathSyntaxError(QStringLiteral("double subscript"));
        base.sub = parseArgument();
        base.hasSub = true;
      } else {
        return;
      }
    }
  }

  // A braced group, or a single atom (scripts and command arguments take one token).
  MathList parseArgument() {
    skipSpaceAndComments();
    if (atEnd()) throw MathSyntaxError(QStringLiteral("missing argument"));
    const QChar c = peekChar();
    if (c == u'{') {
      ++pos_;
      MathList list = parseList(ListEnd{true});
      // parseList stopped in front of the '}' and left it to be consumed here.
      expect(u'}');
      return list;
    }
    // A script needs something to hold: x^^2 and x^_2 end here rather than being read as
    // characters.
    if (c == u'}' || c == u'^' || c == u'_' || c == u'&')
      throw MathSyntaxError(QStringLiteral("missing argument"));
    // Chains such as \sqrt\sqrt\sqrt x recurse through here without entering parseList, so they
    // have to be counted as well.
    DepthGuard guard(*this);
    MathList list;
    list.push_back(parseAtom());
    return list;
  }

  // The innermost alphabet wins and the outer one returns after it: in \mathbf{\mathrm{x}y}, x is
  // read as Roman and y as Bold.
  MathList parseVariantArgument(MathVariant variant) {
    const MathVariant saved = variant_;
    variant_ = variant;
    MathList list = parseArgument();
    variant_ = saved;
    return list;
  }

  // Every node goes through here, so the node budget counts them all.
  MathNode makeNode(MathNodeKind kind, MathAtomClass atomClass = MathAtomClass::Ord) {
    countNode();
    MathNode node;
    node.kind = kind;
    node.atomClass = atomClass;
    return node;
  }

  MathNode symbolNode(char32_t c, MathAtomClass atomClass) {
    MathNode node = makeNode(MathNodeKind::Symbol, atomClass);
    node.codepoint = c;
    return node;
  }

  MathNode parseAtom() {
    skipSpaceAndComments();
    const QChar c = peekChar();
    if (c == u'{') {
      // The braces become a node of their own, so a script after them attaches to the whole group
      // and not to its last atom.
      MathNode group = makeNode(MathNodeKind::Group);
      group.body = parseArgument();
      return group;
    }
    if (c == u'\\') return parseCommand();
    if (c == u'~') {
      ++pos_;
      return spaceNode(0.333);
    }
    if (c == u'$' || c == u'#') throw MathSyntaxError(QStringLiteral("unexpected '%1'").arg(c));
    char32_t cp = readCodepoint();
    // The keyboard hyphen and asterisk become the minus sign and the asterisk operator before the
    // class lookup, so that they are classed as those characters.
    if (cp == '-') cp = 0x2212;
    if (cp == '*') cp = 0x2217;
    // The class is taken from the plain character, before the variant swaps in a styled code
    // point.
    const MathAtomClass atomClass = mathClassOfCharacter(cp);
    const char32_t styled = mathStyledCharacter(cp, variant_);
    // A zero means that the chosen alphabet has no form for this character.
    if (styled == 0) throw MathSyntaxError(QStringLiteral("no such letter in this alphabet"));
    return symbolNode(styled, atomClass);
  }

  MathNode spaceNode(double em) {
    MathNode node = makeNode(MathNodeKind::Space);
    node.amount = em;
    return node;
  }

  // Takes everything up to the first '}' as it stands, with no nesting or escapes, and trims the
  // ends, so "{ matrix }" reads as "matrix".
  QString readBracedWord() {
    expect(u'{');
    const qsizetype start = pos_;
    while (!atEnd() && src_.at(pos_) != u'}') ++pos_;
    if (atEnd()) throw MathSyntaxError(QStringLiteral("missing '}'"));
    const QString word = src_.mid(start, pos_ - start).trimmed();
    ++pos_;
    return word;
  }

  // The body of \text{...}: literal characters, nested braces kept, a few escapes.
  QString readTextArgument() {
    // Skips space before the brace but not after it, so leading spaces inside the text survive.
    expect(u'{');
    QString text;
    int braces = 0;
    for (;;) {
      if (atEnd()) throw MathSyntaxError(QStringLiteral("missing '}'"));
      const QChar c = src_.at(pos_);
      if (c == u'}' && braces == 0) {
        ++pos_;
        return text;
      }
      if (c == u'\\') {
        if (pos_ + 1 >= src_.size()) throw MathSyntaxError(QStringLiteral("lone backslash"));
        const QChar next = src_.at(pos_ + 1);
        // The backslash is dropped and the character kept, so \} adds a brace to the text without
        // touching the count. An unescaped '%' is plain text here, not a comment.
        if (QStringLiteral("{}%$&#_ ").contains(next)) {
          text.append(next);
          pos_ += 2;
          continue;
        }
        throw MathSyntaxError(QStringLiteral("commands are not supported inside \\text"));
      }
      // Inner braces are counted to find the closing one but are not added to the text: {a{b}c}
      // gives "abc".
      if (c == u'{') ++braces;
      if (c == u'}') --braces;
      if (c != u'{' && c != u'}') text.append(c.isSpace() ? QChar(u' ') : c);
      ++pos_;
      if (text.size() > limits_.maxLength) throw MathSyntaxError(QStringLiteral("text too long"));
    }
  }

  MathNode textNode(const QString &text, MathAtomClass atomClass) {
    MathNode node = makeNode(MathNodeKind::Text, atomClass);
    node.text = text;
    return node;
  }

  char32_t readDelimiter() {
    skipSpaceAndComments();
    if (atEnd()) throw MathSyntaxError(QStringLiteral("missing delimiter"));
    QString token;
    if (peekChar() == u'\\') {
      qsizetype length = 0;
      // The backslash goes back on because the delimiter lookup takes the token as written, which
      // keeps "\{" apart from "{".
      token = QStringLiteral("\\") + peekCommand(&length);
      pos_ += length;
    } else {
      token = QString(src_.at(pos_++));
    }
    char32_t cp = 0;
    if (!findMathDelimiter(token, &cp)) throw MathSyntaxError(QStringLiteral("'%1' is no delimiter").arg(token));
    return cp;
  }

  MathNode parseCommand() {
    qsizetype length = 0;
    const QString name = peekCommand(&length);
    pos_ += length;

    // The symbol table is asked first, so a name found there does not reach the prefix test for
    // \big further down.
    if (const MathSymbolInfo *info = findMathSymbol(name)) {
      char32_t cp = info->codepoint;
      // Greek letters follow only Roman and Bold; under any other variant, such as BlackboardBold,
      // they are styled as Normal.
      if (cp >= 0x391 && cp <= 0x3F5) cp = mathStyledCharacter(cp, variant_ == MathVariant::Roman ? MathVariant::Roman : variant_ == MathVariant::Bold ? MathVariant::Bold : MathVariant::Normal);
      MathNode node = symbolNode(cp, info->atomClass);
      node.isLargeOperator = info->largeOperator;
      node.displayLimits = info->limitsInDisplay;
      return node;
    }
    bool limits = false;
    if (isMathOperatorName(name, &limits)) {
      MathNode node = textNode(name, MathAtomClass::Op);
      node.displayLimits = limits;
      return node;
    }
    if (name == QLatin1String("operatorname") || name == QLatin1String("operatorname*")) {
      bool star = false;
      // peekCommand stops at the first character that is not a letter, so the star is still unread
      // at this point.
      if (peekChar() == u'*') {
        ++pos_;
        star = true;
      }
      MathNode node = textNode(readTextArgument(), MathAtomClass::Op);
      node.displayLimits = star;
      return node;
    }
    char32_t accent = 0;
    bool stretches = false;
    if (findMathAccent(name, &accent, &stretches)) {
      MathNode node = makeNode(MathNodeKind::Accent);
      node.codepoint = accent;
      node.stretchAccent = stretches;
      node.body = parseArgument();
      return node;
    }
    if (name == QLatin1String("frac") || name == QLatin1String("dfrac") || name == QLatin1String("tfrac") ||
        name == QLatin1String("binom") || name == QLatin1String("dbinom") || name == QLatin1String("tbinom")) {
      MathNode node = makeNode(MathNodeKind::Fraction, MathAtomClass::Inner);
      node.bigDisplayFraction = name.startsWith(u'd');
      node.smallTextFraction = name.startsWith(u't');
      // Without braces each argument is a single atom, so \frac12 puts 1 above 2.
      node.body = parseArgument();
      node.second = parseArgument();
      if (!name.endsWith(QLatin1String("binom"))) return node;
      // A binomial is a fraction without its rule, set inside a LeftRight node with round
      // brackets, so it costs two nodes of the budget.
      node.hasRule = false;
      MathNode wrap = makeNode(MathNodeKind::LeftRight, MathAtomClass::Inner);
      wrap.left = '(';
      wrap.right = ')';
      wrap.body.push_back(std::move(node));
      return wrap;
    }
    if (name == QLatin1String("sqrt")) {
      MathNode node = makeNode(MathNodeKind::Radical);
      skipSpaceAndComments();
      if (peekChar() == u'[') {
        ++pos_;
        // The optional index goes into second and stays empty when there are no square brackets.
        node.second = parseList(ListEnd{false, true});
        expect(u']');
      }
      node.body = parseArgument();
      return node;
    }
    if (name == QLatin1String("left")) {
      MathNode node = makeNode(MathNodeKind::LeftRight, MathAtomClass::Inner);
      node.left = readDelimiter();
      node.body = parseList(ListEnd{false, false, false, true});
      qsizetype rightLength = 0;
      // parseList can only have returned in front of \right, so the command is stepped over
      // without checking its name.
      peekCommand(&rightLength);
      pos_ += rightLength;
      node.right = readDelimiter();
      return node;
    }
    if (name.startsWith(QLatin1String("big")) || name.startsWith(QLatin1String("Big"))) {
      static const char *const sizes[] = {"big", "Big", "bigg", "Bigg"};
      // What is left after the stem must be empty, l, r or m. For \biggl the stem "bigg" leaves
      // "l" and gives level 3 with class Open, whereas "big" would leave "gl" and not match.
      for (int level = 4; level >= 1; --level) {
        const QString stem = QLatin1String(sizes[level - 1]);
        if (!name.startsWith(stem)) continue;
        const QString rest = name.mid(stem.size());
        MathAtomClass atomClass;
        if (rest.isEmpty()) atomClass = MathAtomClass::Ord;
        else if (rest == QLatin1String("l")) atomClass = MathAtomClass::Open;
        else if (rest == QLatin1String("r")) atomClass = MathAtomClass::Close;
        else if (rest == QLatin1String("m")) atomClass = MathAtomClass::Rel;
        else continue;
        MathNode node = makeNode(MathNodeKind::FixedDelim);
        node.atomClass = atomClass;
        node.sizeLevel = level;
        node.codepoint = readDelimiter();
        return node;
      }
    }
    if (name == QLatin1String("overline") || name == QLatin1String("underline")) {
      MathNode node = makeNode(MathNodeKind::OverUnderBar);
      node.over = name == QLatin1String("overline");
      node.body = parseArgument();
      return node;
    }
    if (name == QLatin1String("text") || name == QLatin1String("textrm") || name == QLatin1String("mbox") ||
        name == QLatin1String("textnormal"))
      return textNode(readTextArgument(), MathAtomClass::Ord);

    static const struct { const char *name; MathVariant variant; } variants[] = {
        {"mathrm", MathVariant::Roman}, {"mathbf", MathVariant::Bold}, {"boldsymbol", MathVariant::Bold},
        {"mathit", MathVariant::Italic}, {"mathbb", MathVariant::BlackboardBold},
        {"mathcal", MathVariant::Calligraphic}, {"mathscr", MathVariant::Calligraphic}};
    for (const auto &v : variants) {
      if (name != QLatin1String(v.name)) continue;
      MathNode node = makeNode(MathNodeKind::Group);
      // The variant is applied to the characters while they are read, so the node is an ordinary
      // Group and does not record it.
      node.body = parseVariantArgument(v.variant);
      return node;
    }

    // Widths are in em, with the thin, medium and thick spaces as 3, 4 and 5 eighteenths; the
    // negative ones pull the neighbours together.
    static const struct { const char *name; double em; } spaces[] = {
        {",", 3.0 / 18}, {"thinspace", 3.0 / 18}, {":", 4.0 / 18}, {">", 4.0 / 18}, {"medspace", 4.0 / 18},
        {";", 5.0 / 18}, {"thickspace", 5.0 / 18}, {"!", -3.0 / 18}, {"negthinspace", -3.0 / 18},
        {"quad", 1.0}, {"qquad", 2.0}, {" ", 0.333}, {"enspace", 0.5}};
    for (const auto &s : spaces)
      if (name == QLatin1String(s.name)) return spaceNode(s.em);

    static const struct { const char *name; MathStyleLevel style; } styles[] = {
        {"displaystyle", MathStyleLevel::Display}, {"textstyle", MathStyleLevel::Text},
        {"scriptstyle", MathStyleLevel::Script}, {"scriptscriptstyle", MathStyleLevel::ScriptScript}};
    for (const auto &s : styles) {
      if (name != QLatin1String(s.name)) continue;
      // Stands in the list as a marker with no body of its own; the atoms after it are its
      // siblings.
      MathNode node = makeNode(MathNodeKind::StyleChange);
      node.style = s.style;
      return node;
    }

    if (name == QLatin1String("begin")) return parseEnvironment();
    throw MathSyntaxError(QStringLiteral("unknown command \\%1").arg(name));
  }

  MathNode parseEnvironment() {
    const QString env = readBracedWord();
    MathNode node = makeNode(MathNodeKind::Matrix, MathAtomClass::Inner);
    node.columnAlign = QStringLiteral("c");
    if (env == QLatin1String("matrix")) {
    } else if (env == QLatin1String("pmatrix")) {
      node.left = '(';
      node.right = ')';
    } else if (env == QLatin1String("bmatrix")) {
      node.left = '[';
      node.right = ']';
    } else if (env == QLatin1String("Bmatrix")) {
      node.left = '{';
      node.right = '}';
    } else if (env == QLatin1String("vmatrix")) {
      node.left = node.right = '|';
    } else if (env == QLatin1String("Vmatrix")) {
      node.left = node.right = 0x2016;
    } else if (env == QLatin1String("cases")) {
      node.left = '{';
      node.columnAlign = QStringLiteral("l");
    } else if (env == QLatin1String("aligned") || env == QLatin1String("align*") ||
               env == QLatin1String("align")) {
      // Right then left alignment with no gap, so that in "a &= b" the two sides meet at the '&'.
      node.columnAlign = QStringLiteral("rl");
      node.columnGap = 0.0;
      node.displayCells = true;
    } else if (env == QLatin1String("array")) {
      const QString spec = readBracedWord();
      node.columnAlign.clear();
      for (QChar c : spec) {
        // A '|' in the column list is accepted but not stored, so {c|c} gives the same alignment
        // as {cc}.
        if (c == u'l' || c == u'c' || c == u'r') node.columnAlign.append(c);
        else if (c != u'|' && !c.isSpace()) throw MathSyntaxError(QStringLiteral("unsupported column '%1'").arg(c));
      }
      if (node.columnAlign.isEmpty()) throw MathSyntaxError(QStringLiteral("array without columns"));
    } else {
      throw MathSyntaxError(QStringLiteral("unknown environment %1").arg(env));
    }

    DepthGuard guard(*this);
    std::vector<MathList> row;
    for (;;) {
      // Returns in front of '&', a line break or \end, so the command read below is sure to be
      // there when no '&' follows.
      row.push_back(parseList(ListEnd{false, false, true}));
      skipSpaceAndComments();
      if (peekChar() == u'&') {
        ++pos_;
        continue;
      }
      qsizetype length = 0;
      const QString name = peekCommand(&length);
      pos_ += length;
      if (name == QLatin1String("end")) {
        if (readBracedWord() != env) throw MathSyntaxError(QStringLiteral("\\end does not match \\begin"));
        const bool emptyLastRow = row.size() == 1 && row.front().empty();
        if (!emptyLastRow || node.rows.empty()) node.rows.push_back(std::move(row));
        break;
      }
      // A line break, possibly with an extra space "[2pt]" that is read and ignored.
      skipSpaceAndComments();
      // A '[' that follows a line break is taken as spacing even after blanks, so a row whose
      // first cell should start with one needs braces around it. If the ']' is missing, the loop
      // runs to the end and expect throws.
      if (peekChar() == u'[') {
        while (!atEnd() && src_.at(pos_) != u']') ++pos_;
        expect(u']');
      }
      node.rows.push_back(std::move(row));
      // A moved-from vector has no guaranteed contents, so it is cleared before the next row is
      // collected.
      row.clear();
    }
    return node;
  }
};

}  // namespace detail_math_parser

// Builds a fresh parser for each call, so calls share no cursor or counters, and the source
// reference is needed only until this returns.
MathList parseMath(const QString &source, const MathParserLimits &limits) {
  detail_math_parser::Parser parser(source, limits);
  return parser.parseAll();
}
