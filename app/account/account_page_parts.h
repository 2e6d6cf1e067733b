#pragma once
// Small pieces the account pages share: the scrolling centred column, a titled section, a dialog
// awaited without a nested event loop, and the logging category.
#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class AppLocalizations;
class QDialog;
class QObject;
class QLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

Q_DECLARE_LOGGING_CATEGORY(lcAccountPages)

namespace account_page_parts {

// The texts of the view's language; English where no language scope is above it.
const AppLocalizations &texts(const QObject *view);
// A scroll area on `page` holding a column at most `maxWidth` wide, centred; answers the column.
QVBoxLayout *centredColumn(QWidget *page, QVBoxLayout *pageLayout, int maxWidth);
// The page's title line.
QWidget *pageTitle(const QString &text, QWidget *parent);
// A titled, rounded section holding `content`.
QWidget *section(const QString &title, QWidget *content);
// Opens the dialog and completes with its result when it closes (0 when it went away).
QCoro::Task<int> showDialog(QPointer<QDialog> dialog);
// Runs a page's action to its end: a failure that escapes it is logged under `what` and its
// humanised text handed to `show`, never left to end the process.
void runAction(QCoro::Task<> action, QString what, std::function<void(const QString &)> show);
// Text in the theme's error colour, following a change of theme.
void useErrorInk(QWidget *widget);
// `label` with its font at `size` where the body text is 14 (13: a note beside the body);
// answers `label`.
QWidget *withRelativeSize(QWidget *label, double size);
// A plain dialog with a title, its column to fill; deleted once its answer has been handed over.
QDialog *makeDialog(QWidget *parent, const QString &title, QVBoxLayout **column);

}  // namespace account_page_parts
