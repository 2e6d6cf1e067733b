// Turns the translator-editable message files (.arb, JSON) into C++ sources at build time.
//
//   l10n_gen engine <out_dir> <file.arb>...   the editor engine's tables and its getter class
//   l10n_gen app    <out_dir> <file.arb>...   the application's tables and `AppLocalizations`
//
// The files are checked before anything is written; a faulty file stops the build with a
// message that names the file and the key. Outputs are rewritten only when their content
// changes, so touching a message recompiles the tables and nothing else.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Control runs from main, which reads all files with readArb, to one of two generators that
// validate the parsed files, build C++ text in string streams and hand it to writeIfChanged. A
// check that finds a fault throws this exception through fail, so no error codes pass between the
// functions and main turns the exception into one line on stderr. Both generators take the English
// file as the reference for which keys exist. In each generator the validation has to come before
// the first writeIfChanged, because that order is what keeps a faulty input from leaving
// half-updated outputs.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The noreturn mark lets callers use this as the last branch of a check without a return value
// after it.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw Failure(where + ": " + what);
}

// --- reading ---------------------------------------------------------------------------------

struct ArbFile {
  std::string path;
  std::string locale;
  Json json;
  std::vector<std::string> keys;  // message keys in file order (no "@" entries)
};

// Loads one file and establishes what later code takes for granted: the root is an object, the
// locale is a string, and each name in keys has a string value. A file that breaks one of these
// ends in fail.
ArbFile readArb(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, "cannot be read");
  ArbFile f;
  f.path = path;
  try {
    // The parser reports bad syntax with its own exception, which is rethrown as a Failure so that
    // the message starts with the path.
    f.json = Json::parse(in);
  } catch (const std::exception& e) {
    fail(path, std::string("is not valid JSON: ") + e.what());
  }
  if (!f.json.is_object()) fail(path, "must hold a JSON object");
  if (f.json.contains("@@locale") && f.json["@@locale"].is_string())
    f.locale = f.json["@@locale"].get<std::string>();
  else
    fail(path, "has no \"@@locale\"");
  for (auto it = f.json.begin(); it != f.json.end(); ++it) {
    // Entries starting with "@" are metadata, such as "@@locale" or the "@key" object beside a
    // message. The empty test comes first because the next one looks at the first character.
    if (it.key().empty() || it.key()[0] == '@') continue;
    // This check lets text() call get<std::string>() later without testing the type again.
    if (!it.value().is_string()) fail(path, "the text of " + it.key() + " is not a string");
    f.keys.push_back(it.key());
  }
  return f;
}

// The key must exist in the file. The object is const here, so operator[] cannot add a missing
// entry and has no defined result for one; callers pass names from the file's own keys or check
// for presence first.
std::string text(const ArbFile& f, const std::string& key) { return f.json[key].get<std::string>(); }

bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Names of the {name} placeholders in a text.
std::set<std::string> placeholdersOf(const std::string& s) {
  // A set is returned, so a name used twice in a text counts once and the order of use does not
  // matter when languages are compared.
  std::set<std::string> names;
  for (size_t i = 0; i < s.size(); ++i) {
    // A brace opens a placeholder only when a letter or underscore follows directly, so "{0}" and
    // "{ name}" are passed over as ordinary text.
    if (s[i] != '{' || i + 1 >= s.size() || !isIdentifierStart(s[i + 1])) continue;
    size_t j = i + 1;
    while (j < s.size() && isIdentifierChar(s[j])) ++j;
    // In "Hi {name}" the brace is at i = 3 and the scan stops at j = 8, so substr(4, 4) gives
    // "name". If anything but a closing brace follows the name, as in "{count, plural, ...",
    // nothing is recorded.
    if (j < s.size() && s[j] == '}') names.insert(s.substr(i + 1, j - i - 1));
  }
  return names;
}

// A plural text: "{count, plural, one{...} other{...}}".
struct Plural {
  std::string parameter;
  // Keyed by selector, for example "one" or "other". The parser accepts other selectors too;
  // formsOf is what limits them to these two.
  std::map<std::string, std::string> forms;
};

// The result has three cases. False means the text does not begin as a plural and is plain text;
// true with an empty error means out is complete; true with an error means the text began as a
// plural but is malformed. Callers must therefore look at error as well as at the return value,
// and pass it in empty, since success does not clear it.
bool parsePlural(const std::string& s, Plural& out, std::string& error) {
  auto skipSpace = [&](size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t')) ++i;
  };
  size_t i = 0;
  if (s.empty() || s[0] != '{') return false;
  i = 1;
  skipSpace(i);
  size_t start = i;
  while (i < s.size() && isIdentifierChar(s[i])) ++i;
  std::string param = s.substr(start, i - start);
  skipSpace(i);
  // This is where a plain text that begins with a placeholder drops out: in "{name} is here" a
  // closing brace follows the name, not a comma.
  if (param.empty() || i >= s.size() || s[i] != ',') return false;
  ++i;
  skipSpace(i);
  if (s.compare(i, 6, "plural") != 0) return false;
  i += 6;
  skipSpace(i);
  if (i >= s.size() || s[i] != ',') return false;
  ++i;
  // From here on the text counts as a plural, so later faults set error and return true instead of
  // false.
  out.parameter = param;
  for (;;) {
    skipSpace(i);
    if (i >= s.size()) { error = "plural text is not closed"; return true; }
    // A closing brace where a selector could start ends the whole plural. It must be the last
    // character, so even a trailing space or full stop after it is an error.
    if (s[i] == '}') {
      ++i;
      if (i != s.size()) error = "text continues after the plural";
      return true;
    }
    // The selector ends at a space or an opening brace, so both "one{...}" and "one {...}" are
    // read as "one".
    start = i;
    while (i < s.size() && s[i] != '{' && s[i] != ' ') ++i;
    std::string selector = s.substr(start, i - start);
    skipSpace(i);
    if (i >= s.size() || s[i] != '{') { error = "form " + selector + " has no text"; return true; }
    // Braces are counted so that placeholders inside a form do not end it. For "{{count} files}"
    // the depth goes 1, 2, 1, 0, and the body kept is "{count} files" without its outer braces.
    int depth = 0;
    size_t bodyStart = i + 1;
    for (; i < s.size(); ++i) {
      if (s[i] == '{') ++depth;
      else if (s[i] == '}' && --depth == 0) break;
    }
    if (i >= s.size()) { error = "form " + selector + " is not closed"; return true; }
    // A repeated selector is refused here, because the assignment below would silently replace the
    // first text.
    if (out.forms.count(selector)) { error = "form " + selector + " is given twice"; return true; }
    out.forms[selector] = s.substr(bodyStart, i - bodyStart);
    // Steps over the form's closing brace; otherwise the next round would take it for the end of
    // the plural.
    ++i;
  }
}

// --- writing ---------------------------------------------------------------------------------

// A narrow C++ string literal holding the UTF-8 bytes of s; everything outside printable ASCII
// is a three-digit octal escape so that no following character can extend it.
std::string literal(const std::string& s) {
  std::string out = "\"";
  char buf[8];
  // The bytes are taken as unsigned so that those from 0x80 up compare and print as 128 to 255.
  // With a signed char they would be negative, and the octal escape would come out far longer than
  // three digits.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      // A line break must be escaped because an ordinary string literal cannot span source lines.
      out += "\\n";
    } else if (c == '?') {
      // Escaping each question mark keeps two in a row from starting a trigraph in compilers that
      // still honour them.
      out += "\\?";
    } else if (c < 0x20 || c >= 0x7f) {
      // An "é" is the two bytes C3 A9 in UTF-8 and becomes \303\251. An octal escape takes at most
      // three digits, so a digit following in the text stays separate. The buffer needs five
      // bytes: backslash, three digits and the terminator.
      std::snprintf(buf, sizeof buf, "\\%03o", unsigned(c));
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

const std::set<std::string>& cppKeywords() {
  static const std::set<std::string> words = {
      "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
      "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
      "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
      "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
      "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
      "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
      "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
      "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
      "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
      "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
      "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
      // names the generated classes use for themselves
      "of", "delegate", "localeName", "load"};
  return words;
}

// The C++ name of a key: the key itself, or with a trailing underscore where the key is a
// C++ keyword or a name the generated class already uses.
std::string memberName(const std::string& key) {
  // For example "delete" becomes "delete_". Only the C++ name changes; the engine's lookup key and
  // its table entries keep the original spelling.
  return cppKeywords().count(key) ? key + "_" : key;
}

// Checks names that are pasted into the generated code unescaped, both message keys and
// placeholder names. A leading underscore is refused, which also keeps keys apart from the
// generated class's private members such as _text and _messages.
void checkKeyName(const std::string& where, const std::string& key) {
  if (key.empty() || !isIdentifierStart(key[0]) || key[0] == '_' ||
      !std::all_of(key.begin(), key.end(), isIdentifierChar))
    fail(where, "key \"" + key + "\" is not a plain identifier");
}

void writeIfChanged(const fs::path& path, const std::string& content) {
  {
    // The inner block closes the input stream before the same path is opened for writing. Both
    // streams are binary, so the comparison is byte for byte and no line-ending conversion can
    // make equal content look changed.
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      // Returning without opening the file for writing keeps its modification time, which is what
      // build tools commonly use to decide on recompiling.
      if (ss.str() == content) return;
    }
  }
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) fail(path.string(), "cannot be written");
}

const char* kBanner =
    "// Generated by tools/l10n_gen from the .arb message files; edit those, not this file.\n";

// --- engine ----------------------------------------------------------------------------------

void generateEngine(const fs::path& outDir, const std::vector<ArbFile>& files) {
  const ArbFile* en = nullptr;
  for (const auto& f : files)
    if (f.locale == "en") en = &f;
  if (!en) fail("engine messages", "en.arb is missing");

  // Gathered before the loop so that each file can be checked against English wherever en.arb
  // stands on the command line.
  std::set<std::string> enKeys(en->keys.begin(), en->keys.end());
  std::set<std::string> locales;
  for (const auto& f : files) {
    if (!locales.insert(f.locale).second) fail(f.path, "locale " + f.locale + " is given twice");
    for (const auto& k : f.keys) {
      checkKeyName(f.path, k);
      if (!enKeys.count(k)) fail(f.path, "key " + k + " is not in en.arb");
      // The engine's getters take no arguments, so there would be no value to put in place of a
      // {name}.
      if (!placeholdersOf(text(f, k)).empty())
        fail(f.path, "engine messages have no parameters, but " + k + " has one");
    }
  }
  for (const auto& k : en->keys)
    if (text(*en, k).empty()) fail(en->path, "the English text of " + k + " is empty");

  // Header: the accessor class with one getter per key that has one.
  std::ostringstream h;
  h << "#pragma once\n" << kBanner
    << "// The editor engine's message accessor (see engine/l10n/README.md). It holds no state:\n"
       "// each getter returns its key's text in the current message locale, or its English\n"
       "// default. Engine code reads them through `TesselEditorL10n::current()`.\n"
       "#include <QString>\n\nclass LocaleId;\n\n"
       "class TesselEditorLocalizations {\npublic:\n"
       "  // Sets the current message locale for `locale` and registers its table when there is\n"
       "  // one; the result carries nothing, engine views keep reading `current()`.\n"
       "  static TesselEditorLocalizations load(const LocaleId& locale);\n\n";
  std::ostringstream c;
  c << kBanner << "#include \"engine/l10n/tessel_editor_localizations.h\"\n"
    << "#include \"engine/l10n/message_catalogue.h\"\n\n";
  int getters = 0;
  for (const auto& k : en->keys) {
    // The presence test is needed because the JSON is const, and a const operator[] must not be
    // asked for a missing key. A key without metadata gets an empty object, so the tests below
    // simply find nothing.
    const Json meta = en->json.contains("@" + k) ? en->json["@" + k] : Json::object();
    // Only a literal false drops the getter. The key's text still goes into the tables below.
    if (meta.contains("x-getter") && meta["x-getter"] == false) continue;
    // The fallback compiled into the getter is the English text unless the metadata gives another
    // one. It affects only the getter; the "en" table keeps the text itself.
    std::string def = meta.contains("x-getterDefault") ? meta["x-getterDefault"].get<std::string>()
                                                       : text(*en, k);
    std::string name = memberName(k);
    h << "  QString " << name << "() const;\n";
    // The method carries the C++ name while engineMessage gets the raw key k, which is the
    // spelling the tables use. Passing name instead would miss keys that were given an underscore.
    c << "QString TesselEditorLocalizations::" << name << "() const {\n  return engineMessage(\""
      << k << "\", " << literal(def) << ");\n}\n";
    ++getters;
  }
  h << "};\n";

  // Tables: "en" first, then the others by name.
  std::vector<const ArbFile*> ordered;
  for (const auto& f : files) ordered.push_back(&f);
  // When exactly one of the two is "en" it goes first; otherwise names decide. Inputs fr, en, de
  // give en, de, fr, whatever their order on the command line, so the output stays stable.
  std::sort(ordered.begin(), ordered.end(), [](const ArbFile* a, const ArbFile* b) {
    if ((a->locale == "en") != (b->locale == "en")) return a->locale == "en";
    return a->locale < b->locale;
  });
  std::ostringstream t;
  t << kBanner << "#include \"engine/l10n/message_lookup.h\"\n\n#include <iterator>\n\nnamespace {\n";
  for (const ArbFile* f : ordered) {
    t << "const MessageEntry kMessages_" << f->locale << "[] = {\n";
    for (const auto& k : f->keys) t << "    {\"" << k << "\", " << literal(text(*f, k)) << "},\n";
    // C++ has no arrays of length zero, so a file without messages gets one null entry. The table
    // list below gives its size as 0, so that entry is not counted as a message.
    if (f->keys.empty()) t << "    {nullptr, nullptr},\n";
    t << "};\n";
  }
  t << "const MessageTableSource kTables[] = {\n";
  for (const ArbFile* f : ordered)
    t << "    {\"" << f->locale << "\", kMessages_" << f->locale << ", "
      << (f->keys.empty() ? "0" : "std::size(kMessages_" + f->locale + ")") << "},\n";
  t << "};\n}  // namespace\n\n"
       "std::span<const MessageTableSource> generatedMessageTables() {\n  return kTables;\n}\n";

  writeIfChanged(outDir / "tessel_editor_localizations.h", h.str());
  writeIfChanged(outDir / "tessel_editor_localizations.cpp", c.str());
  writeIfChanged(outDir / "messages_tables.cpp", t.str());
  std::printf("l10n_gen: engine: %zu tables, %zu keys, %d getters\n", files.size(), en->keys.size(),
              getters);
}

// --- app -------------------------------------------------------------------------------------

struct Param {
  std::string name;
  // Decides between qint64 and const QString& in the generated signature, and whether the value
  // goes through QString::number before it is inserted.
  bool integer = false;
};

struct AppKey {
  std::string key;
  // In the order of the "placeholders" object in the English file, which ordered_json preserves.
  // This is the argument order of the generated method, so reordering the metadata changes its
  // signature.
  std::vector<Param> params;
  std::string pluralParam;  // empty: not plural
  std::string description;
  int slot = 0;             // first slot in the text tables; plural keys take two (one, other)
};

std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

// Forms of a key's text in one file: one entry for a plain text, "one" and "other" for a plural.
std::vector<std::string> formsOf(const ArbFile& f, const AppKey& k) {
  const std::string s = text(f, k.key);
  const std::string where = f.path + ": " + k.key;
  if (k.pluralParam.empty()) {
    Plural p;
    std::string error;
    if (parsePlural(s, p, error)) fail(where, "is a plural text, but the English key is not plural");
    return {s};
  }
  Plural p;
  std::string error;
  if (!parsePlural(s, p, error)) fail(where, "must be a plural text {" + k.pluralParam + ", plural, one{...} other{...}}");
  if (!error.empty()) fail(where, error);
  if (p.parameter != k.pluralParam) fail(where, "plural is chosen by " + p.parameter + ", not " + k.pluralParam);
  if (p.forms.size() != 2 || !p.forms.count("one") || !p.forms.count("other"))
    fail(where, "a plural text has exactly the forms one and other");
  // The order matters: "one" lands in the key's first slot and "other" in the next, which is what
  // the generated _pluralSlot relies on.
  return {p.forms["one"], p.forms["other"]};
}

// Unites the names over all forms. The forms have to be split first: in a raw plural text,
// "one{file}" would itself look like a placeholder called "file".
std::set<std::string> placeholdersOfForms(const std::vector<std::string>& forms) {
  std::set<std::string> all;
  for (const auto& s : forms) {
    auto p = placeholdersOf(s);
    all.insert(p.begin(), p.end());
  }
  return all;
}

// Works in three passes: the English file fixes keys, parameters and slots; every language is then
// checked against that; finally the class and one table per language are written. Methods hold
// slot numbers rather than keys, so all tables must be filled from the same keys vector in the
// same order.
void generateApp(const fs::path& outDir, const std::vector<ArbFile>& files) {
  const ArbFile* en = nullptr;
  std::set<std::string> seen;
  for (const auto& f : files) {
    if (!seen.insert(f.locale).second) fail(f.path, "locale " + f.locale + " is given twice");
    if (f.locale == "en") en = &f;
  }
  if (!en) fail("app messages", "app_en.arb is missing");

  // Keys, parameters and plural marks come from the English file's metadata.
  std::vector<AppKey> keys;
  int slot = 0;
  for (const auto& k : en->keys) {
    checkKeyName(en->path, k);
    AppKey key;
    key.key = k;
    const Json meta = en->json.contains("@" + k) ? en->json["@" + k] : Json::object();
    if (meta.contains("description") && meta["description"].is_string())
      key.description = meta["description"].get<std::string>();
    if (meta.contains("placeholders")) {
      for (auto it = meta["placeholders"].begin(); it != meta["placeholders"].end(); ++it) {
        checkKeyName(en->path + ": " + k, it.key());
        Param p;
        p.name = it.key();
        // A placeholder without a "type" counts as a String.
        std::string type = it.value().value("type", "String");
        if (type == "int") p.integer = true;
        else if (type != "String") fail(en->path + ": " + k, "placeholder type " + type + " is neither String nor int");
        key.params.push_back(p);
      }
    }
    Plural plural;
    std::string error;
    // The error is not looked at here; a malformed English plural is reported when formsOf reads
    // the same text again for enPlaceholders.
    if (parsePlural(text(*en, k), plural, error)) {
      key.pluralParam = plural.parameter;
      auto it = std::find_if(key.params.begin(), key.params.end(),
                             [&](const Param& p) { return p.name == plural.parameter; });
      // The generated method passes this parameter to _pluralSlot, which takes a qint64, so it
      // must be declared and be an int.
      if (it == key.params.end() || !it->integer)
        fail(en->path + ": " + k, "the plural parameter " + plural.parameter + " must be an int placeholder");
    }
    key.slot = slot;
    // A plain key, a plural and another plain key get slots 0, 1 and 3, as the plural also takes
    // 2; slotCount is then 4. Inserting a key shifts the slots of those after it, so methods and
    // tables must be generated together.
    slot += key.pluralParam.empty() ? 1 : 2;
    keys.push_back(key);
  }
  const int slotCount = slot;

  // Every language: the same keys, no empty text, the same placeholders as English, and only
  // declared ones.
  std::map<std::string, std::set<std::string>> enPlaceholders;
  for (const auto& k : keys) enPlaceholders[k.key] = placeholdersOfForms(formsOf(*en, k));
  for (const auto& f : files) {
    std::set<std::string> fileKeys(f.keys.begin(), f.keys.end());
    for (const auto& k : keys) {
      // This must come before formsOf, which reads the text by key and needs it to be there.
      if (!fileKeys.count(k.key)) fail(f.path, "key " + k.key + " is missing");
      auto forms = formsOf(f, k);
      for (const auto& s : forms)
        if (s.empty()) fail(f.path + ": " + k.key, "text is empty");
      auto used = placeholdersOfForms(forms);
      for (const auto& name : used)
        if (std::none_of(k.params.begin(), k.params.end(), [&](const Param& p) { return p.name == name; }))
          fail(f.path + ": " + k.key, "placeholder {" + name + "} is not a parameter of the key");
      // The union over the forms is compared, not form by form. "one file" with "{count} files"
      // matches an English text that uses {count} in both forms, so a language may leave the
      // number out of one of them.
      if (used != enPlaceholders[k.key])
        fail(f.path + ": " + k.key, "does not use the same placeholders as the English text");
    }
    // All English keys are known to be present by now, so a different size can only mean extra
    // keys. The loop finds the first one to name it in the message.
    if (fileKeys.size() != keys.size()) {
      for (const auto& k : f.keys)
        if (!enPlaceholders.count(k)) fail(f.path, "key " + k + " is not in app_en.arb");
    }
  }

  std::vector<const ArbFile*> ordered;
  for (const auto& f : files) ordered.push_back(&f);
  std::sort(ordered.begin(), ordered.end(),
            [](const ArbFile* a, const ArbFile* b) { return a->locale < b->locale; });

  // Builds the parameter list for both the declaration and the definition, so the two cannot drift
  // apart. An int count and a String name give "qint64 count, const QString& name".
  auto signature = [](const AppKey& k) {
    std::string s;
    for (size_t i = 0; i < k.params.size(); ++i) {
      if (i) s += ", ";
      s += k.params[i].integer ? "qint64 " : "const QString& ";
      s += k.params[i].name;
    }
    return s;
  };

  std::ostringstream h;
  h << "#pragma once\n" << kBanner
    << "// The application's message table (see app/l10n/README.md): one getter per message key,\n"
       "// one method per key with parameters, for the language of the concrete table.\n"
       "#include <QString>\n\n#include <initializer_list>\n\nclass QObject;\nclass AppLocalizationsDelegate;\n\n"
       "class AppLocalizations {\npublic:\n"
       "  virtual ~AppLocalizations() = default;\n"
       "  AppLocalizations(const AppLocalizations&) = delete;\n"
       "  AppLocalizations& operator=(const AppLocalizations&) = delete;\n\n"
       "  // The table of the nearest localisation scope above `view`; throws std::logic_error\n"
       "  // when there is none (a programming error, there is no fallback table).\n"
       "  static const AppLocalizations& of(const QObject* view);\n"
       "  static const AppLocalizationsDelegate& delegate();\n\n"
       "  // One of \"de\", \"en\", \"es\", \"fr\", \"it\", \"nl\", \"pt\".\n"
       "  const QString& localeName() const { return _localeName; }\n\n";
  for (const auto& k : keys) {
    h << "  QString " << memberName(k.key) << "(" << signature(k) << ") const;\n";
  }
  h << "\nprotected:\n"
       "  AppLocalizations(const char* localeName, const char* const* messages);\n\n"
       "private:\n"
       "  QString _text(int slot) const;\n"
       "  QString _insert(int slot, std::initializer_list<const char*> names,\n"
       "                  std::initializer_list<QString> values) const;\n"
       "  int _pluralSlot(int slot, qint64 count) const;\n\n"
       "  QString _localeName;\n"
       "  const char* const* _messages;\n"
       "};\n";
  for (const ArbFile* f : ordered) {
    std::string cls = "AppLocalizations" + capitalised(f->locale);
    h << "\nclass " << cls << " final : public AppLocalizations {\npublic:\n  " << cls << "();\n};\n";
  }

  std::ostringstream c;
  c << kBanner << "#include \"app/l10n/app_localizations.h\"\n"
    << "#include \"app/l10n/message_format.h\"\n\n";
  // The array size is part of the declaration and must equal the one in each language's source, so
  // both use slotCount.
  for (const ArbFile* f : ordered)
    c << "extern const char* const kAppMessages_" << f->locale << "[" << slotCount << "];\n";
  c << "\nAppLocalizations::AppLocalizations(const char* localeName, const char* const* messages)\n"
       "    : _localeName(QString::fromLatin1(localeName)), _messages(messages) {}\n\n"
       "QString AppLocalizations::_text(int slot) const {\n"
       "  return QString::fromUtf8(_messages[slot]);\n}\n\n"
       "QString AppLocalizations::_insert(int slot, std::initializer_list<const char*> names,\n"
       "                                  std::initializer_list<QString> values) const {\n"
       "  return insertMessageValues(_text(slot), names, values);\n}\n\n"
       "int AppLocalizations::_pluralSlot(int slot, qint64 count) const {\n"
       "  return usesOneForm(_localeName, count) ? slot : slot + 1;\n}\n\n";
  for (const ArbFile* f : ordered) {
    std::string cls = "AppLocalizations" + capitalised(f->locale);
    c << cls << "::" << cls << "() : AppLocalizations(\"" << f->locale << "\", kAppMessages_"
      << f->locale << ") {}\n";
  }
  c << "\n";
  for (const auto& k : keys) {
    c << "QString AppLocalizations::" << memberName(k.key) << "(" << signature(k) << ") const {\n  return ";
    // A plain key at slot 0 yields "0"; a plural at slot 1 yields "_pluralSlot(1, count)", which
    // picks slot 1 or 2 at run time.
    std::string slotExpr = k.pluralParam.empty()
                               ? std::to_string(k.slot)
                               : "_pluralSlot(" + std::to_string(k.slot) + ", " + k.pluralParam + ")";
    // Only plain keys get here, since a plural key was required to declare its count as a
    // parameter.
    if (k.params.empty()) {
      c << "_text(" << slotExpr << ");\n}\n";
      continue;
    }
    c << "_insert(" << slotExpr << ", {";
    // Names and values are written as two lists in the same order, because they belong together by
    // position. For name and an int count this gives {"name", "count"} and {name,
    // QString::number(count)}.
    for (size_t i = 0; i < k.params.size(); ++i) c << (i ? ", " : "") << "\"" << k.params[i].name << "\"";
    c << "}, {";
    for (size_t i = 0; i < k.params.size(); ++i)
      c << (i ? ", " : "") << (k.params[i].integer ? "QString::number(" + k.params[i].name + ")" : k.params[i].name);
    c << "});\n}\n";
  }
  writeIfChanged(outDir / "app_localizations.h", h.str());
  writeIfChanged(outDir / "app_localizations.cpp", c.str());

  for (const ArbFile* f : ordered) {
    std::ostringstream t;
    // The extern line before the definition is needed: a const array at namespace scope otherwise
    // has internal linkage, and the references from app_localizations.cpp would not link.
    t << kBanner << "// Texts of \"" << f->locale << "\" by slot; a plural key has its one form, then its other.\n"
      << "extern const char* const kAppMessages_" << f->locale << "[" << slotCount << "];\n"
      << "const char* const kAppMessages_" << f->locale << "[" << slotCount << "] = {\n";
    // Writes the strings in slot order: keys in the order their slots were handed out, and each
    // key's forms as formsOf returns them.
    for (const auto& k : keys)
      for (const auto& s : formsOf(*f, k)) t << "    " << literal(s) << ",\n";
    t << "};\n";
    // Each language has its own source, so correcting one translation changes only that file.
    writeIfChanged(outDir / ("app_localizations_" + f->locale + ".cpp"), t.str());
  }
  std::printf("l10n_gen: app: %zu languages, %zu keys\n", files.size(), keys.size());
}

}  // namespace

int main(int argc, char** argv) {
  // At least one message file is required after the mode and the output folder. Wrong usage exits
  // with 2, a failed run with 1, so a build script can tell them apart.
  if (argc < 4) {
    std::fprintf(stderr, "usage: l10n_gen engine|app <out_dir> <file.arb>...\n");
    return 2;
  }
  try {
    std::string mode = argv[1];
    fs::path outDir = argv[2];
    std::vector<ArbFile> files;
    // All files are read before a generator starts, because the checks compare languages with each
    // other. The generators keep pointers into this vector, so it must not change while they run.
    for (int i = 3; i < argc; ++i) files.push_back(readArb(argv[i]));
    if (mode == "engine") generateEngine(outDir, files);
    else if (mode == "app") generateApp(outDir, files);
    else fail(mode, "unknown mode");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "l10n_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
