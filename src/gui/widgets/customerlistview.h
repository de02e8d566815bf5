#pragma once

#include "gui/widgets/twips.h"

class CustomerListModel;
class QListView;
class QWidget;

// The list of customers that every customer list shares: one
// row per customer in the fixed-pitch font, one row selected at a time.
namespace customerlist {

// Made like the other controls (see twips.h), showing the model.
QListView* create(QWidget* parent, const char* objectName, const char* accessibleName,
                  const twips::Placement& at, CustomerListModel* model);

// The selected row, -1 for none.
int selectedRow(const QListView* view);
// Selects the row and scrolls it into view.
void selectRow(QListView* view, int row);
// Brings the list in line with the records (CustomerListModel::refill).
// The selection goes first, untold, as it goes when a list is filled anew,
// so that no row's handler runs on the way.
void refill(QListView* view, CustomerListModel* model);
// Brings the list in line with changes that other programs made: rows come
// and go in place, the selection stays on the same customer (none when he
// is gone), and no handler runs.
void follow(QListView* view, CustomerListModel* model);

} // namespace customerlist
