#pragma once
// The dialog in which a system administrator sees the companies and adds new ones; a new company
// is appended to the end of the list. A failed insert is shown as the failure's text.
#include <QList>
#include <qcoro/qcorotask.h>

#include "app/account/admin_page_frame.h"
#include "app/data/account_records.h"

class QWidget;

// Ends when the dialog closes, however it closes.
QCoro::Task<> showCompaniesDialog(QWidget *context, AdminPageContext page, QList<Company> companies);
