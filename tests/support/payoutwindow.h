#pragma once

#include <QStringList>

class QTreeView;
class QTreeWidget;
class QWidget;

// The payout window's lists as the tests read them.
namespace payoutwindow {

QTreeWidget* runList(QWidget* form);
QTreeView* recipientList(QWidget* form);
// The list of runs, a row each with its columns separated by "|".
QStringList runRows(QWidget* form);

} // namespace payoutwindow
