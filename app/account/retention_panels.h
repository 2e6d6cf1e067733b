#pragma once
// The two panels that close the server health page: the latest runs of the server's retention
// tasks and the operations alerts its monitoring sent. Each loads its list once when made; a failed
// load shows the empty-list text.
#include <QWidget>
#include <memory>

class AccountRepository;

class RetentionRunsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit RetentionRunsPanel(std::shared_ptr<AccountRepository> repo, QWidget *parent = nullptr);
};

class OpsAlertsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit OpsAlertsPanel(std::shared_ptr<AccountRepository> repo, QWidget *parent = nullptr);
};
