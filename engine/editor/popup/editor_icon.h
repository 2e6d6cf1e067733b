#pragma once
// The few pictures of the engine's popups ("link", "copy", "delete", "clear", "checkmark"),
// drawn as simple strokes so they follow any colour and size.
#include <QColor>
#include <QIcon>
#include <QString>

// An empty icon for an unknown name.
QIcon editorIcon(const QString &name, int size, const QColor &color);
