/*
 * Turns key names into the logical key identifiers that bindings and key events are compared by.
 * The names sit in runs of consecutive codes; buildMapping expands the runs into one lower-cased
 * hash on the first call of keyToCodeMapping, and keyCodeOf looks names up in it. Keybinding
 * resolves its label here and logicalKeyFromQt its named and function keys, so both sides of a
 * match draw on the same numbers. Printable characters and keypad characters are computed in
 * logicalKeyFromQt instead, so their entries here must keep agreeing with that arithmetic.
 */
#include "engine/editor/editor_component/service/shortcuts/key_to_code_mapping.h"

#include <initializer_list>

namespace {

// A stretch of names whose codes follow one another without a gap. A name's place in the list
// decides its code, so adding or removing one in the middle shifts the names after it; a skipped
// code needs a new run. For example, the run at 0x100000a01 ends with "Media Play Pause" at
// 0x100000a05, and since 0x100000a06 has no name, "Media Stop" opens the next run at 0x100000a07.
// KeyRun must stay a plain aggregate: brace-initialising it ties the lifetime of the name arrays
// to kKeyRuns, which a constructor taking the list would not do.
struct KeyRun {
  // The second run starts at 0x5b because letters take their lower-case code points: the capitals
  // 0x41 to 0x5a get no entry, and counting on from "Bracket Left" puts "A" at 0x61 and "B" at
  // 0x62, which is what logicalKeyFromQt yields for Key_B.
  qint64 firstCode;
  std::initializer_list<const char *> names;  // take firstCode, firstCode + 1, ... in order
};

// The names in display case; the map holds them lower-cased ("Arrow Up" -> "arrow up").
// "TV Audio Description Mix Dow" is the name as it has always been spelled; bindings rely on it.
const KeyRun kKeyRuns[] = {
    {0x20, {"Space", "Exclamation", "Quote", "Number Sign", "Dollar", "Percent", "Ampersand", "Quote Single",
         "Parenthesis Left", "Parenthesis Right", "Asterisk", "Add", "Comma", "Minus", "Period", "Slash",
         "Digit 0", "Digit 1", "Digit 2", "Digit 3", "Digit 4", "Digit 5", "Digit 6", "Digit 7", "Digit 8",
         "Digit 9", "Colon", "Semicolon", "Less", "Equal", "Greater", "Question", "At"}},
    {0x5b, {"Bracket Left", "Backslash", "Bracket Right", "Caret", "Underscore", "Backquote", "A", "B", "C",
         "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W",
         "X", "Y", "Z", "Brace Left", "Bar", "Brace Right", "Tilde"}},
    {0x100000001, {"Unidentified"}},
    {0x100000008, {"Backspace", "Tab"}},
    {0x10000000d, {"Enter"}},
    {0x10000001b, {"Escape"}},
    {0x10000007f, {"Delete"}},
    {0x100000101, {"Accel"}},
    {0x100000103, {"Alt Graph", "Caps Lock"}},
    {0x100000106, {"Fn", "Fn Lock", "Hyper"}},
    {0x10000010a, {"Num Lock"}},
    {0x10000010c, {"Scroll Lock"}},
    {0x10000010e, {"Super", "Symbol", "Symbol Lock", "Shift Level 5"}},
    {0x100000301, {"Arrow Down", "Arrow Left", "Arrow Right", "Arrow Up", "End", "Home", "Page Down", "Page Up"}},
    {0x100000401, {"Clear", "Copy", "Cr Sel", "Cut", "Erase Eof", "Ex Sel", "Insert", "Paste", "Redo", "Undo"}},
    {0x100000501, {"Accept", "Again", "Attn", "Cancel", "Context Menu", "Execute", "Find", "Help", "Pause",
         "Play", "Props", "Select", "Zoom In", "Zoom Out"}},
    {0x100000601, {"Brightness Down", "Brightness Up", "Camera", "Eject", "Log Off", "Power", "Power Off",
         "Print Screen", "Hibernate", "Standby", "Wake Up"}},
    {0x100000701, {"All Candidates", "Alphanumeric", "Code Input", "Compose", "Convert", "Final Mode",
         "Group First", "Group Last", "Group Next", "Group Previous", "Mode Change", "Next Candidate",
         "Non Convert", "Previous Candidate", "Process", "Single Candidate", "Hangul Mode", "Hanja Mode",
         "Junja Mode", "Eisu", "Hankaku", "Hiragana", "Hiragana Katakana", "Kana Mode", "Kanji Mode",
         "Katakana", "Romaji", "Zenkaku", "Zenkaku Hankaku"}},
    {0x100000801, {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14",
         "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"}},
    {0x100000901, {"Soft 1", "Soft 2", "Soft 3", "Soft 4", "Soft 5", "Soft 6", "Soft 7", "Soft 8"}},
    {0x100000a01, {"Close", "Mail Forward", "Mail Reply", "Mail Send", "Media Play Pause"}},
    {0x100000a07, {"Media Stop", "Media Track Next", "Media Track Previous", "New", "Open", "Print", "Save",
         "Spell Check", "Audio Volume Down", "Audio Volume Up", "Audio Volume Mute"}},
    {0x100000b01, {"Launch Application 2", "Launch Calendar", "Launch Mail", "Launch Media Player",
         "Launch Music Player", "Launch Application 1", "Launch Screen Saver", "Launch Spreadsheet",
         "Launch Web Browser", "Launch Web Cam", "Launch Word Processor", "Launch Contacts", "Launch Phone",
         "Launch Assistant", "Launch Control Panel"}},
    {0x100000c01, {"Browser Back", "Browser Favorites", "Browser Forward", "Browser Home", "Browser Refresh",
         "Browser Search", "Browser Stop"}},
    {0x100000d01, {"Audio Balance Left", "Audio Balance Right", "Audio Bass Boost Down", "Audio Bass Boost Up",
         "Audio Fader Front", "Audio Fader Rear", "Audio Surround Mode Next", "AVR Input", "AVR Power",
         "Channel Down", "Channel Up", "Color F0 Red", "Color F1 Green", "Color F2 Yellow", "Color F3 Blue",
         "Color F4 Grey", "Color F5 Brown", "Closed Caption Toggle", "Dimmer", "Display Swap", "Exit",
         "Favorite Clear 0", "Favorite Clear 1", "Favorite Clear 2", "Favorite Clear 3", "Favorite Recall 0",
         "Favorite Recall 1", "Favorite Recall 2", "Favorite Recall 3", "Favorite Store 0", "Favorite Store 1",
         "Favorite Store 2", "Favorite Store 3", "Guide", "Guide Next Day", "Guide Previous Day", "Info",
         "Instant Replay", "Link", "List Program", "Live Content", "Lock", "Media Apps", "Media Fast Forward",
         "Media Last", "Media Pause", "Media Play", "Media Record", "Media Rewind", "Media Skip",
         "Next Favorite Channel", "Next User Profile", "On Demand", "P In P Down", "P In P Move",
         "P In P Toggle", "P In P Up", "Play Speed Down", "Play Speed Reset", "Play Speed Up", "Random Toggle",
         "Rc Low Battery", "Record Speed Next", "Rf Bypass", "Scan Channels Toggle", "Screen Mode Next",
         "Settings", "Split Screen Toggle", "STB Input", "STB Power", "Subtitle", "Teletext", "TV", "TV Input",
         "TV Power", "Video Mode Next", "Wink", "Zoom Toggle", "DVR", "Media Audio Track",
         "Media Skip Backward", "Media Skip Forward", "Media Step Backward", "Media Step Forward",
         "Media Top Menu", "Navigate In", "Navigate Next", "Navigate Out", "Navigate Previous", "Pairing",
         "Media Close"}},
    {0x100000e02, {"Audio Bass Boost Toggle"}},
    {0x100000e04, {"Audio Treble Down", "Audio Treble Up", "Microphone Toggle", "Microphone Volume Down",
         "Microphone Volume Up", "Microphone Volume Mute"}},
    {0x100000f01, {"Speech Correction List", "Speech Input Toggle"}},
    {0x100001001, {"App Switch", "Call", "Camera Focus", "End Call", "Go Back", "Go Home", "Headset Hook",
         "Last Number Redial", "Notification", "Manner Mode", "Voice Dial"}},
    {0x100001101, {"TV 3 D Mode", "TV Antenna Cable", "TV Audio Description", "TV Audio Description Mix Dow",
         "TV Audio Description Mix Up", "TV Contents Menu", "TV Data Service", "TV Input Component 1",
         "TV Input Component 2", "TV Input Composite 1", "TV Input Composite 2", "TV Input HDMI 1",
         "TV Input HDMI 2", "TV Input HDMI 3", "TV Input HDMI 4", "TV Input VGA 1", "TV Media Context",
         "TV Network", "TV Number Entry", "TV Radio Service", "TV Satellite", "TV Satellite BS",
         "TV Satellite CS", "TV Satellite Toggle", "TV Terrestrial Analog", "TV Terrestrial Digital", "TV Timer"}},
    {0x100001201, {"Key 11", "Key 12"}},
    {0x200000000, {"Suspend", "Resume", "Sleep", "Abort"}},
    {0x200000010, {"Lang 1", "Lang 2", "Lang 3", "Lang 4", "Lang 5"}},
    {0x200000020, {"Intl Backslash", "Intl Ro", "Intl Yen"}},
    {0x200000100, {"Control Left", "Control Right", "Shift Left", "Shift Right", "Alt Left", "Alt Right",
         "Meta Left", "Meta Right"}},
    {0x2000001f0, {"Control"}},
    {0x2000001f2, {"Shift"}},
    {0x2000001f4, {"Alt"}},
    {0x2000001f6, {"Meta"}},
    {0x20000020d, {"Numpad Enter"}},
    {0x200000228, {"Numpad Paren Left", "Numpad Paren Right", "Numpad Multiply", "Numpad Add", "Numpad Comma",
         "Numpad Subtract", "Numpad Decimal", "Numpad Divide", "Numpad 0", "Numpad 1", "Numpad 2", "Numpad 3",
         "Numpad 4", "Numpad 5", "Numpad 6", "Numpad 7", "Numpad 8", "Numpad 9"}},
    {0x20000023d, {"Numpad Equal"}},
    {0x200000301, {"Game Button 1", "Game Button 2", "Game Button 3", "Game Button 4", "Game Button 5",
         "Game Button 6", "Game Button 7", "Game Button 8", "Game Button 9", "Game Button 10",
         "Game Button 11", "Game Button 12", "Game Button 13", "Game Button 14", "Game Button 15",
         "Game Button 16", "Game Button A", "Game Button B", "Game Button C", "Game Button Left 1",
         "Game Button Left 2", "Game Button Mode", "Game Button Right 1", "Game Button Right 2",
         "Game Button Select", "Game Button Start", "Game Button Thumb Left", "Game Button Thumb Right",
         "Game Button X", "Game Button Y", "Game Button Z"}},
};

// Runs once, from keyToCodeMapping. If a name stood in two runs, insert would overwrite and the
// later run would win, so a name has to be unique across the whole table after lower-casing.
QHash<QString, qint64> buildMapping() {
  QHash<QString, qint64> map;
  // Only a sizing hint that spares rehashing while the table fills; it sets no limit on the number
  // of names.
  map.reserve(450);
  for (const KeyRun &run : kKeyRuns) {
    // Counting starts afresh with each run. In the run at 0x100000301, "arrow down" gets that
    // code, "arrow left" 0x100000302, "arrow right" 0x100000303 and "arrow up" 0x100000304.
    qint64 code = run.firstCode;
    for (const char *name : run.names) map.insert(QString::fromLatin1(name).toLower(), code++);
  }
  return map;
}

}  // namespace

const QHash<QString, qint64> &keyToCodeMapping() {
  // The language initialises a local static once, even when two threads arrive together, and the
  // map is const afterwards. The returned reference therefore stays valid, with fixed content,
  // until static objects are destroyed at exit.
  static const QHash<QString, qint64> map = buildMapping();
  return map;
}

// An empty result means that the table has no such name, which differs from the entry
// "unidentified", a real code that logicalKeyFromQt also returns for keys it cannot place. Only
// letter case is forgiven: blanks are not trimmed, and the short form "ctrl" is not a name here,
// since the table spells it "control".
std::optional<qint64> keyCodeOf(const QString &keyName) {
  const auto &map = keyToCodeMapping();
  // The map's keys were lower-cased when it was built, so the lookup must do the same: "Page Up"
  // and "page up" both give 0x100000308.
  const auto it = map.constFind(keyName.toLower());
  if (it == map.constEnd()) return std::nullopt;
  return it.value();
}
