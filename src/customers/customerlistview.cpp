#include "customers/customerlistview.h"

#include "store/customerlist.h"

#include <QItemSelectionModel>
#include <QListView>

namespace customerlist {

QListView* create(QWidget* parent, CustomerListModel* model, const char* objectName,
                  const twips::Placement& at, const QString& accessibleName)
{
    auto* view = new QListView(parent);
    view->setModel(model);
    view->setFont(fonts::courier(9.75));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height, so a hundred thousand rows need no layout pass.
    view->setUniformItemSizes(true);
    view->setLayoutMode(QListView::SinglePass);
    twips::setUp(view, objectName, at, accessibleName);
    return view;
}

int selectedRow(const QListView* view)
{
    const QModelIndexList rows = view->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void selectRow(QListView* view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index);
}

} // namespace customerlist
