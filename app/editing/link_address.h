#pragma once
// What the user typed as a link address turned into one to store ("https://" or "mailto:" added
// where needed), or none when it is not acceptable. Storing is not opening: every stored address
// is opened through the editor's one link-opening rule, which asks before unknown schemes.
#include <QString>
#include <optional>

enum class LinkKind { none, external, note };

std::optional<QString> normalizeLinkUrl(const QString &input);
