#pragma once
// The kinds of button the screens name, each drawn by the theme's style sheet from one dynamic
// property: a button's kind is set in this one way, so every screen draws a kind alike and the
// kind can be read back from the button (the tests' inspector reads it).
class QAbstractButton;

enum class ButtonKind { filled, outlined, text };

// The property that carries the kind's name ("filled", "outlined", "text"), and the one that asks
// for the theme's error colours instead of its primary ones.
inline constexpr const char *buttonKindProperty = "buttonKind";
inline constexpr const char *buttonErrorProperty = "errorColours";

const char *buttonKindName(ButtonKind kind);
// Makes `button` a button of `kind`; with `error` in the error colours (filled: the error colour
// behind on-error text; outlined and text: error text, and the outline in it). A button already
// drawn takes its new look at once.
void setButtonKind(QAbstractButton *button, ButtonKind kind, bool error = false);
