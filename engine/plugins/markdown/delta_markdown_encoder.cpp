#include "engine/plugins/markdown/delta_markdown_encoder.h"

#include <QRegularExpression>
#include <vector>

#include "engine/core/document/delta.h"

namespace detail_delta_markdown_encoder {

bool isTrue(const Attributes &attributes, const char *key) {
  auto it = attributes.find(key);
  return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

const Json *present(const Attributes &attributes, const char *key) {
  auto it = attributes.find(key);
  if (it == attributes.end() || it->is_null()) return nullptr;
  return &*it;
}

QString textForm(const Json &value) {
  if (value.is_string()) return fromStd(value.get_ref<const std::string &>());
  return fromStd(value.dump());
}

// One insert as written: its opening delimiters, its body and its closing delimiters. Only the
// body of a run that is neither code nor formula is text to escape.
struct Piece {
  QString open;
  QString body;
  QString close;
  bool escape = true;
  bool link = false;
};

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isSpaceOrBreak(QChar c) { return isBlank(c) || c == QLatin1Char('\n'); }
// Nothing, a line end or a blank: where a line-start marker ("-", "#", "1.") becomes syntax.
bool endsMarker(QChar c) { return c.isNull() || c == QLatin1Char('\n') || isBlank(c); }
bool isAsciiPunctuationOrSymbol(QChar c) { return c.unicode() < 128 && (c.isPunct() || c.isSymbol()); }

// Where a line-start character would be read as a block marker, the index of the character to
// escape (the marker itself, or the "." / ")" after an ordered-list number); -1 when none.
qsizetype lineStartEscape(const QString &body, qsizetype at, QChar after) {
  const auto charAt = [&](qsizetype i) { return i < body.size() ? body.at(i) : after; };
  const QChar c = body.at(at);
  switch (c.unicode()) {
    case '>':
      return at;
    case '-':
      return endsMarker(charAt(at + 1)) || charAt(at + 1) == QLatin1Char('-') ? at : -1;
    case '=':
      return endsMarker(charAt(at + 1)) || charAt(at + 1) == QLatin1Char('=') ? at : -1;
    case '+':
      return endsMarker(charAt(at + 1)) ? at : -1;
    case '#': {
      qsizetype end = at;
      while (end < body.size() && body.at(end) == QLatin1Char('#')) ++end;
      return end - at <= 6 && endsMarker(charAt(end)) ? at : -1;
    }
    case '[': {
      // A task box after a list marker.
      const QChar box = charAt(at + 1);
      const bool isBox = box == QLatin1Char(' ') || box == QLatin1Char('x') || box == QLatin1Char('X');
      return isBox && charAt(at + 2) == QLatin1Char(']') && endsMarker(charAt(at + 3)) ? at : -1;
    }
    default:
      break;
  }
  if (!c.isDigit() || c.unicode() >= 128) return -1;
  qsizetype end = at;
  while (end < body.size() && end - at < 10 && body.at(end).unicode() < 128 && body.at(end).isDigit()) ++end;
  if (end - at > 9 || end >= body.size()) return -1;
  const QChar punct = body.at(end);
  if (punct != QLatin1Char('.') && punct != QLatin1Char(')')) return -1;
  return endsMarker(charAt(end + 1)) ? end : -1;
}

bool startsEntity(const QString &body, qsizetype at) {
  static const QRegularExpression entity(
      QStringLiteral("\\G&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{0,31});"));
  return entity.match(body, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
      .hasMatch();
}

// Where the run of "#" and blanks that ends the line holding `at` starts: "#" from there on would
// close a heading.
qsizetype headingTailStart(const QString &body, qsizetype at) {
  qsizetype end = body.indexOf(QLatin1Char('\n'), at);
  if (end < 0) end = body.size();
  qsizetype start = end;
  while (start > at && (body.at(start - 1) == QLatin1Char('#') || isBlank(body.at(start - 1)))) --start;
  return start;
}

// Appends `body` to `out` escaped. `after` is the character written right after the body (none at
// the end of the text); `breakLines`: line feeds before more text become hard breaks.
void appendEscaped(QString &out, const QString &body, QChar after, bool link, bool breakLines, bool textFollows) {
  bool atLineStart = out.isEmpty() || out.back() == QLatin1Char('\n');
  qsizetype markerAt = -1;
  // Worked out once per line, so that a line of many "#" stays linear.
  qsizetype tailStart = headingTailStart(body, 0);
  qsizetype lastText = body.size() - 1;
  while (lastText >= 0 && body.at(lastText) == QLatin1Char('\n')) --lastText;
  for (qsizetype i = 0; i < body.size(); ++i) {
    const QChar c = body.at(i);
    const QChar previous = i > 0 ? body.at(i - 1) : (out.isEmpty() ? QChar() : out.back());
    const QChar next = i + 1 < body.size() ? body.at(i + 1) : after;
    if (c == QLatin1Char('\n')) {
      if (breakLines && (i < lastText || textFollows)) out += QLatin1Char('\\');
      out += c;
      atLineStart = true;
      tailStart = headingTailStart(body, i + 1);
      continue;
    }
    if (atLineStart && !isBlank(c)) {
      atLineStart = false;
      markerAt = lineStartEscape(body, i, after);
    }
    bool escape = false;
    switch (c.unicode()) {
      case '*':
      case '`':
      case '~':
      case '$':
      case '|':
        escape = true;
        break;
      case '\\':
        escape = next.isNull() || next == QLatin1Char('\n') || isAsciiPunctuationOrSymbol(next);
        break;
      case '_':
        escape = !(previous.isLetterOrNumber() && next.isLetterOrNumber());
        break;
      case '<':
        escape = next.isLetter() || next == QLatin1Char('/') || next == QLatin1Char('!') || next == QLatin1Char('?');
        break;
      case '&':
        escape = startsEntity(body, i);
        break;
      case '[':
        // After "!" it would open an image, which the reader's image pass moves even when the
        // closing bracket is escaped.
        // "[^" would open a foot-note definition, whose label the reader takes with its escapes.
        escape = link || previous == QLatin1Char('!') || next == QLatin1Char('^');
        break;
      case ']':
        // The reader ticks a task item whose line holds "[x]" anywhere, escaped or not.
        escape = link || next == QLatin1Char('(') || next == QLatin1Char('[') || next == QLatin1Char(':') ||
                 (i >= 2 && (previous == QLatin1Char('x') || previous == QLatin1Char('X')) &&
                  body.at(i - 2) == QLatin1Char('['));
        break;
      case '#':
        escape = isBlank(previous) && i >= tailStart;
        break;
      case 0x00A0:
        // Invisible in the text; the entity reads back as the same character.
        out += QLatin1String("&nbsp;");
        continue;
      default:
        break;
    }
    if (escape || i == markerAt) out += QLatin1Char('\\');
    out += c;
  }
}

}  // namespace detail_delta_markdown_encoder

QString DeltaMarkdownEncoder::convert(const Delta &delta) const {
  namespace d = detail_delta_markdown_encoder;
  std::vector<d::Piece> pieces;
  for (const TextOperation &op : delta) {
    if (!op.isInsert()) continue;
    const Attributes &attributes = op.attributes();
    d::Piece piece;
    if (!attributes.is_object() || attributes.empty()) {
      piece.body = op.text();
      pieces.push_back(std::move(piece));
      continue;
    }
    const bool bold = d::isTrue(attributes, "bold");
    const bool italic = d::isTrue(attributes, "italic");
    const bool strike = d::isTrue(attributes, "strikethrough");
    const bool underline = d::isTrue(attributes, "underline");
    const bool code = d::isTrue(attributes, "code");
    const Json *href = d::present(attributes, "href");
    const Json *formula = d::present(attributes, "formula");
    const QLatin1String emphasis = bold && italic ? QLatin1String("***")
                                   : bold         ? QLatin1String("**")
                                   : italic       ? QLatin1String("_")
                                                  : QLatin1String("");
    piece.open += emphasis;
    if (strike) piece.open += QLatin1String("~~");
    if (underline) piece.open += QLatin1String("<u>");
    if (code) piece.open += QLatin1Char('`');
    if (href) piece.open += QLatin1Char('[');
    if (formula) piece.open += QLatin1Char('$');
    if (formula && formula->is_string() && !formula->get_ref<const std::string &>().empty())
      piece.body = fromStd(formula->get_ref<const std::string &>());
    else
      piece.body = op.text();
    piece.escape = !code && !formula;
    piece.link = href != nullptr;
    if (formula) piece.close += QLatin1Char('$');
    if (href) piece.close += QLatin1String("](") + d::textForm(*href) + QLatin1Char(')');
    if (code) piece.close += QLatin1Char('`');
    if (underline) piece.close += QLatin1String("</u>");
    if (strike) piece.close += QLatin1String("~~");
    piece.close += emphasis;
    if (!piece.escape || (emphasis.isEmpty() && !strike)) {
      pieces.push_back(std::move(piece));
      continue;
    }
    // Emphasis and strikethrough only count where their delimiters touch the text: white space at
    // the ends of the run goes outside them ("**bold **" would read as asterisks).
    const QString &body = piece.body;
    qsizetype first = 0, last = body.size();
    while (first < last && d::isSpaceOrBreak(body.at(first))) ++first;
    while (last > first && d::isSpaceOrBreak(body.at(last - 1))) --last;
    d::Piece lead, trail;
    lead.body = body.left(first);
    trail.body = body.mid(last);
    if (first == last) {
      pieces.push_back(std::move(lead));
      continue;
    }
    piece.body = body.mid(first, last - first);
    if (!lead.body.isEmpty()) pieces.push_back(std::move(lead));
    pieces.push_back(std::move(piece));
    if (!trail.body.isEmpty()) pieces.push_back(std::move(trail));
  }
  // Whether any text other than line feeds follows each piece: a break before nothing is no break.
  std::vector<bool> textFollows(pieces.size(), false);
  for (size_t i = pieces.size(); i-- > 1;) {
    const QString &body = pieces[i].body;
    bool hasText = !pieces[i].open.isEmpty();
    for (const QChar c : body) hasText = hasText || c != QLatin1Char('\n');
    textFollows[i - 1] = textFollows[i] || hasText;
  }
  QString out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const d::Piece &piece = pieces[i];
    out += piece.open;
    if (!piece.escape) {
      out += piece.body;
    } else {
      QChar after;
      if (!piece.close.isEmpty()) after = piece.close.front();
      else if (i + 1 < pieces.size())
        after = !pieces[i + 1].open.isEmpty() ? pieces[i + 1].open.front()
                : !pieces[i + 1].body.isEmpty() ? pieces[i + 1].body.front()
                                                : QChar();
      d::appendEscaped(out, piece.body, after, piece.link, _hardLineBreaks, textFollows[i]);
    }
    out += piece.close;
  }
  return out;
}
