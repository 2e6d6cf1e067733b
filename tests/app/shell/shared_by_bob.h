#pragma once
// Ann's window and Bob, who shares with her: what Bob lays on the server before Ann's app starts,
// and the shares he offers and she accepts, written as each of them through the local backend.
#include <QString>
#include <memory>
#include <optional>

#include "tests/app/shell/shell_on_screen.h"

namespace shared_by_bob {

inline QString idOf(const Json &rows) { return fromStd(rows[0]["id"].get<std::string>()); }

struct BobSharesWithAnn {
  AppWorld world;
  QString ann;
  QString bob;
  std::unique_ptr<shell_on_screen::ShellOnScreen> s;

  BobSharesWithAnn() {
    bob = world.backend.createUser(QStringLiteral("bob@example.nl"), QStringLiteral("secret-pass"));
    ann = world.signIn();
  }
  // Starts Ann's app on what the server holds now and waits for her home window.
  void open() {
    world.start();
    s = std::make_unique<shell_on_screen::ShellOnScreen>(world);
  }
  ShellController &ctl() { return s->controller(); }
  QString bobsNote(const char *title, const std::optional<QString> &folder = std::nullopt) {
    Json row{{"title", title}};
    if (folder) row["folder_id"] = toStd(*folder);
    return idOf(world.backend.insertAs(bob, QStringLiteral("notes"), row));
  }
  QString bobsFolder(const char *name, const std::optional<QString> &parent = std::nullopt) {
    Json row{{"name", name}};
    if (parent) row["parent_id"] = toStd(*parent);
    return idOf(world.backend.insertAs(bob, QStringLiteral("folders"), row));
  }
  // Bob offers Ann the note or folder (`column` "note_id" or "folder_id"); the share's id.
  QString offer(const char *column, const QString &id, const char *permission) {
    return idOf(world.backend.insertAs(
        bob, QStringLiteral("shares"),
        Json{{column, toStd(id)}, {"invited_email", "ann@example.nl"}, {"permission", permission}}));
  }
  void accept(const QString &shareId) {
    world.backend.updateAs(ann, QStringLiteral("shares"), QStringLiteral("id=eq.") + shareId,
                           Json{{"grantee_id", toStd(ann)}, {"status", "accepted"}});
  }
};

}  // namespace shared_by_bob
