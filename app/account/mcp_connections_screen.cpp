/*
 * Lists the user's AI-client grants that are not revoked and lets the user change them from a menu
 * on each row. load() reads the rows into _grants and rebuild() draws them; the constructor starts
 * this and changeGrant() repeats it after a write. Menu actions go through run(), which hands
 * their coroutine to runAction() with a way to show a text. The coroutines can outlive the screen,
 * so they hold a QPointer and test it after waiting, before they touch members.
 */
#include "app/account/mcp_connections_screen.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/account/account_page_parts.h"
#include "app/account/mcp_connection_provider.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/data_query.h"
#include "app/data/folder.h"
#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/menu_button.h"
#include "engine/infra/clock.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

using namespace account_page_parts;

namespace mcp_grants {

// A missing scope, a scope that is not an object and a list that is not an array give the same
// result as an empty list. With {"folder_ids": ["a", 3, "b"]} as scope the result is a and b, in
// the stored order.
QStringList scopeList(const Json &grant, const char *key) {
  QStringList ids;
  const Json scope = grant.is_object() ? grant.value("scope", Json()) : Json();
  if (!scope.is_object()) return ids;
  const Json list = scope.value(key, Json());
  if (!list.is_array()) return ids;
  for (const Json &entry : list)
    if (entry.is_string()) ids << fromStd(entry.get<std::string>());
  return ids;
}

// The time is shifted to the local zone before it is cut to minutes: 23:30:59 UTC reads 00:30 of
// the next day one hour east of UTC.
QString timeText(const Json &value) {
  const QDateTime time = value.is_string() ? QDateTime::fromString(fromStd(value.get<std::string>()), Qt::ISODateWithMs)
                                           : QDateTime();
  if (!time.isValid()) return QStringLiteral("\u2014");
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Works on a copy of the old scope; one that is not an object starts from {}. folder_ids is
// written even when empty, as []. {"folder_ids":["a"],"x":1} with b selected and nothing excluded
// becomes {"folder_ids":["b"],"x":1}.
Json scopeWith(const Json &scope, const QStringList &selected, const QStringList &excluded) {
  Json result = scope.is_object() ? scope : Json::object();
  auto list = [](const QStringList &ids) {
    Json array = Json::array();
    for (const QString &id : ids) array.push_back(toStd(id));
    return array;
  };
  result["folder_ids"] = list(selected);
  // The copy may still hold an earlier exclusion list; without the erase, taking away the last
  // exclusion would leave the old list in the scope.
  if (excluded.isEmpty()) result.erase("exclude_folder_ids");
  else result["exclude_folder_ids"] = list(excluded);
  return result;
}

// Groups stand in the order of their first row and nothing is sorted here, so the rows must come
// in newest first, as showActivity() asks for them. Rows of one day with search 3, read 1 and
// search 2 give a search line with 2 calls and 5 results, then a read line with 1 call and 1
// result.
QStringList activityLines(const Json &rows, const QString &resultsWord) {
  struct Group {
    QString day;
    QString tool;
    int calls = 0;
    int64_t results = 0;
  };
  QList<Group> groups;
  if (!rows.is_array()) return {};
  for (const Json &row : rows) {
    const QDateTime at = row.value("at", Json()).is_string()
                             ? QDateTime::fromString(fromStd(row["at"].get<std::string>()), Qt::ISODateWithMs)
                             : QDateTime();
    // The day is the local one, so a call late in the evening UTC can fall on the next day. Rows
    // without a readable time share the day "—".
    const QString day = at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("\u2014");
    const Json toolValue = row.value("tool", Json());
    QString tool = toolValue.is_string() ? fromStd(toolValue.get<std::string>()) : QString();
    if (tool.isEmpty()) tool = QStringLiteral("?");
    const Json count = row.value("count", Json());
    auto found = std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return g.day == day && g.tool == tool; });
    if (found == groups.end()) {
      groups.append(Group{day, tool});
      // append() can move the list's storage and make the iterator from the search invalid, so it
      // is taken again at the new last element.
      found = groups.end() - 1;
    }
    ++found->calls;
    if (count.is_number()) found->results += count.get<int64_t>();
  }
  QStringList lines;
  const QString dot = QStringLiteral("  \u00B7  ");
  for (const Group &g : groups)
    lines << g.day + dot + g.tool + dot + QString::number(g.calls) + QStringLiteral("\u00D7  (") + QString::number(g.results) +
                 QLatin1Char(' ') + resultsWord + QLatin1Char(')');
  return lines;
}

}  // namespace mcp_grants

using namespace mcp_grants;

namespace {

// A folder's name beside its check box, cut with "…" on one line; a click on it ticks the box as a
// click on a check box's own text does.
class FolderNameLabel : public ElidedLabel {
 public:
  FolderNameLabel(const QString &name, QCheckBox *check, QWidget *parent) : ElidedLabel(name, parent), _check(check) {}

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    ElidedLabel::mouseReleaseEvent(event);
    // A release that has slid off the label does nothing, as with a button. click() flips the box
    // and so emits its toggled signal, through which editFolders() updates the chosen ids.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _check->isEnabled()) _check->click();
  }

 private:
  QCheckBox *_check;
};

}  // namespace

// rebuild() comes before load() so that the busy ring shows during the read, and after _list is
// made, since it puts its widget there. The first rebuilt signal is sent from here, before a
// caller can connect to it.
McpConnectionsScreen::McpConnectionsScreen(AccountScreensDeps deps, QWidget *parent) : QWidget(parent), _deps(std::move(deps)) {
  setObjectName(QStringLiteral("mcpConnectionsScreen"));
  const AppLocalizations &t = texts(this);
  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(pageTitle(t.mcpConnections(), this));
  QVBoxLayout *column = centredColumn(this, page, 560);
  auto *content = new QWidget(this);
  auto *inner = new QVBoxLayout(content);
  auto *desc = new QLabel(t.mcpConnectionsDesc(), content);
  desc->setForegroundRole(QPalette::PlaceholderText);
  desc->setWordWrap(true);
  inner->addWidget(desc);
  _list = new QVBoxLayout;
  inner->addLayout(_list);
  column->addWidget(section(t.mcpConnections(), content));
  column->addStretch(1);
  rebuild();
  run(load(), QStringLiteral("AI-verbindingen laden"));
}

// The callback may be called after the screen is gone, so it captures a QPointer instead of this;
// the text is then dropped.
void McpConnectionsScreen::run(QCoro::Task<> action, const QString &what) {
  QPointer<McpConnectionsScreen> self(this);
  runAction(std::move(action), what, [self](const QString &text) {
    if (self) self->message(text);
  });
}

void McpConnectionsScreen::message(const QString &text) {
  if (ShellDialogService *dialogs = _deps.dialogs ? _deps.dialogs() : nullptr) dialogs->showMessage(text);
}

// No value in _grants means that the first read is still under way. The body is made anew on each
// call, so pointers to row widgets must not be kept across one.
void McpConnectionsScreen::rebuild() {
  if (_body) {
    // Deletion waits for the event loop because a menu action of an old row may still be on the
    // call stack; hiding at once keeps the old rows from showing beside the new ones.
    _body->hide();
    _body->deleteLater();
  }
  const AppLocalizations &t = texts(this);
  _body = new QWidget(this);
  auto *column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  if (!_grants) {
    column->addWidget(new BusyRing(36, _body), 0, Qt::AlignHCenter);
  } else if (_grants->empty()) {
    auto *empty = new QLabel(t.mcpNoConnections(), _body);
    empty->setObjectName(QStringLiteral("mcpNoConnections"));
    column->addWidget(empty);
  } else {
    for (const Json &grant : *_grants) column->addWidget(grantRow(grant, _body));
  }
  _list->addWidget(_body);
  Q_EMIT rebuilt();
}

// The menu handlers that take the grant capture a copy of it as drawn and do not follow later
// changes of _grants; the reload after a write makes new rows with new copies.
QWidget *McpConnectionsScreen::grantRow(const Json &grant, QWidget *parent) {
  const AppLocalizations &t = texts(this);
  const QColor ink = palette().color(QPalette::WindowText);
  auto *row = new QWidget(parent);
  row->setObjectName(QStringLiteral("mcpGrantRow"));
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  auto *icon = new QLabel(row);
  icon->setPixmap(materialIconPixmap(QStringLiteral("smart_toy"), ink, 22));
  layout->addWidget(icon);
  const Json nameValue = grant.value("client_name", Json());
  QString name = nameValue.is_string() ? fromStd(nameValue.get<std::string>()) : QString();
  if (name.isEmpty()) name = QStringLiteral("AI-client");
  // From here on this label hides the function texts() inside the method, so the strings are read
  // through t. The count is that of the chosen folders; excluded ones are not subtracted.
  auto *texts = new QLabel(name + QStringLiteral("\n") + t.mcpFoldersCount(int(scopeList(grant, "folder_ids").size())) +
                               QStringLiteral(" \u00B7 ") + t.mcpLastUsed() + QStringLiteral(": ") +
                               timeText(grant.value("last_used_at", Json())),
                           row);
  texts->setObjectName(QStringLiteral("mcpGrantText"));
  layout->addWidget(texts, 1);
  // A JSON true alone counts as writing allowed; a missing, null or text value does not.
  // toggleWrite() makes the same comparison, so the menu text and the change it causes agree.
  const bool writes = grant.value("can_write", Json()) == Json(true);
  if (writes) {
    auto *badge = new QWidget(row);
    badge->setObjectName(QStringLiteral("mcpWriteBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("QWidget#mcpWriteBadge { border: 1px solid palette(mid); border-radius: 8px; }"));
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(6, 1, 8, 1);
    badgeRow->setSpacing(4);
    auto *badgeIcon = new QLabel(badge);
    badgeIcon->setPixmap(materialIconPixmap(QStringLiteral("edit"), ink, 14, devicePixelRatioF()));
    badgeRow->addWidget(badgeIcon);
    auto *badgeText = new QLabel(t.mcpWriteOn(), badge);
    badgeText->setObjectName(QStringLiteral("mcpWriteBadgeText"));
    withRelativeSize(badgeText, 12);
    badgeRow->addWidget(badgeText);
    layout->addWidget(badge);
  }
  auto *more = new QToolButton(row);
  more->setObjectName(QStringLiteral("mcpGrantMenu"));
  more->setAutoRaise(true);
  more->setToolTip(t.more());
  more->setIcon(materialIcon(QStringLiteral("more_vert"), ink, 20));
  auto *menu = new QMenu(more);
  menu->setObjectName(QStringLiteral("mcpGrantActions"));
  auto add = [&](const QString &text, const QString &value) {
    QAction *action = menu->addAction(text);
    action->setData(value);
    return action;
  };
  const QString id = fromStd(grant.value("id", std::string()));
  connect(add(t.mcpActivity(), QStringLiteral("activity")), &QAction::triggered, this,
          [this, grant] { run(showActivity(grant), QStringLiteral("activiteit")); });
  connect(add(t.mcpEditFolders(), QStringLiteral("folders")), &QAction::triggered, this,
          [this, grant] { run(editFolders(grant), QStringLiteral("mappen kiezen")); });
  connect(add(writes ? t.mcpWriteDisallow() : t.mcpWriteAllow(), QStringLiteral("write")), &QAction::triggered, this,
          [this, grant] { run(toggleWrite(grant), QStringLiteral("schrijven wisselen")); });
  connect(add(t.mcpRevoke(), QStringLiteral("revoke")), &QAction::triggered, this,
          [this, id] { run(revoke(id), QStringLiteral("intrekken")); });
  openMenuOnClick(more, menu);
  layout->addWidget(more);
  return row;
}

// The query leaves out revoked rows, so a grant disappears at the first successful load after its
// revocation. A std::exception from the read ends in the log, so a caller that awaits load() goes
// on after a failed read.
QCoro::Task<> McpConnectionsScreen::load() {
  QPointer<McpConnectionsScreen> self(this);
  McpConnectionProvider *mcp = _deps.mcp;
  Json rows = Json::array();
  bool loaded = false;
  try {
    auto grantsRead = _deps.backend->from(QStringLiteral("mcp_grants"))
                          .select(QStringLiteral("id,client_name,scope,created_at,last_used_at,revoked_at,can_write"))
                          .isNull(QStringLiteral("revoked_at"))
                          .order(QStringLiteral("created_at"), Order::desc)
                          .rows();
    rows = co_await std::move(grantsRead);
    loaded = true;
  } catch (const std::exception &error) {
    qCInfo(lcAccountPages).noquote() << "AI-verbindingen laden mislukt:" << error.what();
  }
  if (!self) co_return;
  _grants = rows.is_array() ? rows : Json::array();
  // After a failed read _grants is an empty array, which still ends the busy ring. The loaded flag
  // keeps that array from the provider, which would take it for a real empty list.
  if (loaded && mcp) mcp->applyGrants(*_grants);
  rebuild();
}

// The arguments are taken by value so that the coroutine owns them while it waits. If the write
// throws, the exception goes to the awaiting caller, without a reload or message. load() handles
// its own read errors, so the message follows a successful write even when the reload fails.
QCoro::Task<> McpConnectionsScreen::changeGrant(QString grantId, Json changes, bool revoking) {
  QPointer<McpConnectionsScreen> self(this);
  auto grantUpdating = _deps.backend->from(QStringLiteral("mcp_grants")).update(changes).eq(QStringLiteral("id"), grantId).execute();
  co_await std::move(grantUpdating);
  if (!self) co_return;
  auto reloading = load();
  co_await std::move(reloading);
  if (self) message(revoking ? texts(this).mcpRevoked() : texts(this).saved());
}

// The row is kept: it gets a revoked_at time from the backend's clock, and the null filter in
// load() then leaves it out.
QCoro::Task<> McpConnectionsScreen::revoke(QString grantId) {
  Json changes = Json::object();
  changes["revoked_at"] = toStd(_deps.backend->clock().now().toIsoMicros());
  return changeGrant(std::move(grantId), std::move(changes), true);
}

// The new value is the opposite of what the row showed, not of a fresh read: true becomes false,
// while false, null or a missing value becomes true.
QCoro::Task<> McpConnectionsScreen::toggleWrite(Json grant) {
  Json changes = Json::object();
  changes["can_write"] = grant.value("can_write", Json()) != Json(true);
  return changeGrant(fromStd(grant.value("id", std::string())), std::move(changes), false);
}

QCoro::Task<> McpConnectionsScreen::editFolders(Json grant) {
  QPointer<McpConnectionsScreen> self(this);
  // A shared_ptr of its own keeps the repository alive over both reads, even if the screen goes
  // away in between, so one test of self after them is enough.
  std::shared_ptr<NotesRepo> notes = _deps.notes;
  auto ownFolders = notes->fetchFolders();
  QList<Folder> folders = co_await std::move(ownFolders);
  auto sharedFolders = notes->fetchSharedFolders();
  folders += co_await std::move(sharedFolders);
  if (!self) co_return;
  const std::optional<AuthSession> &session = _deps.backend->auth().currentSession();
  const auto [own, shared] = orderedFolderTreeByOwner(folders, session ? std::optional<QString>(session->user.id) : std::nullopt);
  // Working copies, shared between the row handlers and this coroutine; the grant stays as it was
  // until the dialog is accepted. Ids for which no folder was read get no row, stay in the lists
  // and are written back on save.
  auto selected = std::make_shared<QStringList>(scopeList(grant, "folder_ids"));
  auto excluded = std::make_shared<QStringList>(scopeList(grant, "exclude_folder_ids"));

  const AppLocalizations &t = texts(this);
  QVBoxLayout *column = nullptr;
  QPointer<QDialog> dialog = makeDialog(this, t.mcpEditFolders(), &column);
  dialog->setObjectName(QStringLiteral("mcpEditFolders"));
  dialog->setFixedWidth(420);
  if (own.isEmpty() && shared.isEmpty()) {
    column->addWidget(new QLabel(t.mcpConsentNoFolders(), dialog));
  } else {
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    // Long names give way with their "…": the list never scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(scroll);
    auto *list = new QVBoxLayout(inner);
    list->addWidget(new QLabel(t.mcpConsentPickFolders(), inner));
    auto *hint = new QLabel(t.mcpExcludeHint(), inner);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    list->addWidget(hint);
    const QColor error = palette().color(QPalette::BrightText);
    const QColor ink = palette().color(QPalette::WindowText);
    // Captures by reference, as it is used up before the dialog opens. The signal handlers made
    // inside live on with their row and so capture by value.
    auto addRows = [&](const QList<FolderTreeEntry> &entries) {
      for (const FolderTreeEntry &entry : entries) {
        auto *row = new QWidget(inner);
        auto *layout = new QHBoxLayout(row);
        // Each level moves the row 20 pixels in, after a base of 8: depth 2 gives 48.
        layout->setContentsMargins(entry.depth * 20 + 8, 0, 0, 0);
        const QString id = entry.folder.id;
        auto *check = new QCheckBox(row);
        check->setObjectName(QStringLiteral("folderCheck"));
        check->setAccessibleName(entry.folder.name);
        check->setChecked(selected->contains(id));
        layout->addWidget(check);
        auto *name = new FolderNameLabel(entry.folder.name, check, row);
        name->setObjectName(QStringLiteral("folderName"));
        layout->addWidget(name, 1);
        auto *exclude = new QToolButton(row);
        exclude->setObjectName(QStringLiteral("folderExclude"));
        exclude->setAutoRaise(true);
        exclude->setToolTip(t.mcpExcludeFolder());
        auto paint = [exclude, name, excluded, id, error, ink] {
          const bool out = excluded->contains(id);
          exclude->setIcon(materialIcon(out ? QStringLiteral("block") : QStringLiteral("block_outlined"), out ? error : ink, 18));
          QFont f = name->font();
          f.setStrikeOut(out);
          name->setFont(f);
          // Struck through and muted while the folder is left out.
          name->setForegroundRole(out ? QPalette::PlaceholderText : QPalette::WindowText);
        };
        paint();
        QObject::connect(check, &QCheckBox::toggled, row, [selected, id](bool on) {
          selected->removeAll(id);
          if (on) selected->append(id);
        });
        QObject::connect(exclude, &QToolButton::clicked, row, [excluded, id, paint] {
          // removeAll() returns how many it removed: 0 means that the folder was not excluded, so
          // it is added; otherwise the removal was the toggle. The tick is not touched, so a
          // folder can be both chosen and excluded.
          if (!excluded->removeAll(id)) excluded->append(id);
          paint();
        });
        layout->addWidget(exclude);
        list->addWidget(row);
      }
    };
    addRows(own);
    if (!shared.isEmpty()) {
      list->addWidget(new QLabel(t.sharedWithMe(), inner));
      addRows(shared);
    }
    list->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
  }
  auto *buttons = new QDialogButtonBox(dialog);
  buttons->addButton(t.cancel(), QDialogButtonBox::RejectRole);
  buttons->addButton(t.save(), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("saveFolders"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  auto foldersAnswer = showDialog(dialog);
  const int answer = co_await std::move(foldersAnswer);
  if (answer != QDialog::Accepted || !self) co_return;
  Json changes = Json::object();
  changes["scope"] = scopeWith(grant.value("scope", Json()), *selected, *excluded);
  auto saving = changeGrant(fromStd(grant.value("id", std::string())), std::move(changes), false);
  co_await std::move(saving);
}

// The counts cover at most the newest 200 log rows of the grant, not its full history, and
// activityLines() relies on the descending order. If the read throws, the exception goes to the
// caller before a dialog is made.
QCoro::Task<> McpConnectionsScreen::showActivity(Json grant) {
  QPointer<McpConnectionsScreen> self(this);
  auto activityRead = _deps.backend->from(QStringLiteral("mcp_access_log"))
                          .select(QStringLiteral("tool,count,at"))
                          .eq(QStringLiteral("grant_id"), fromStd(grant.value("id", std::string())))
                          .order(QStringLiteral("at"), Order::desc)
                          .limit(200)
                          .rows();
  const Json rows = co_await std::move(activityRead);
  if (!self) co_return;
  const AppLocalizations &t = texts(this);
  QVBoxLayout *column = nullptr;
  QPointer<QDialog> dialog = makeDialog(this, t.mcpActivity(), &column);
  dialog->setObjectName(QStringLiteral("mcpActivity"));
  dialog->setFixedWidth(420);
  const QStringList lines = activityLines(rows, t.mcpActivityResults());
  auto *text = new QLabel(lines.isEmpty() ? t.mcpActivityEmpty() : lines.join(QLatin1Char('\n')), dialog);
  text->setObjectName(QStringLiteral("mcpActivityLines"));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto *scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setWidget(text);
  column->addWidget(scroll, 1);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  auto activityClosing = showDialog(dialog);
  co_await std::move(activityClosing);
}
