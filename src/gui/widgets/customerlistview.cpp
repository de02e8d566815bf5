#include "gui/widgets/customerlistview.h"

#include "gui/widgets/customerlistmodel.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QSignalBlocker>

namespace customerlist {
namespace {

// A list whose one selected row only moves to another row: a click beside the
// rows, Control with a click or the space bar on the selected row leave it
// selected. The windows rely on a selected row whenever the list has rows.
class ListView : public QListView
{
public:
    using QListView::QListView;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override
    {
        if (!index.isValid())
            return QItemSelectionModel::NoUpdate;
        const QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
        if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
            return QItemSelectionModel::NoUpdate;
        return flags;
    }
    // Every row takes the size of the first, so a changed text of another
    // row needs only its paint, not a new layout of every row.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override
    {
        if (topLeft.row() > 0)
            QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        else
            QListView::dataChanged(topLeft, bottomRight, roles);
    }
};

} // namespace

QListView* create(QWidget* parent, const char* objectName, const char* accessibleName,
                  const twips::Placement& at, CustomerListModel* model)
{
    auto* view = new ListView(parent);
    view->setModel(model);
    twips::setUp(view, objectName, accessibleName, at, {.font = fonts::courier(9.75)});
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height, so a hundred thousand rows need no layout pass.
    view->setUniformItemSizes(true);
    view->setLayoutMode(QListView::SinglePass);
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

void follow(QListView* view, CustomerListModel* model)
{
    const int row = selectedRow(view);
    const qint32 id = row >= 0 ? model->idAt(row) : 0;
    {
        const QSignalBlocker untold(view->selectionModel());
        model->refill();
        const int now = id != 0 ? model->rowOf(id) : -1;
        if (now >= 0 && selectedRow(view) != now)
            view->selectionModel()->setCurrentIndex(model->index(now, 0),
                                                    QItemSelectionModel::ClearAndSelect);
        else if (now < 0 && row >= 0)
            // The view would select a neighbour of the removed row.
            view->selectionModel()->clear();
    }
    view->viewport()->update();
}

void refill(QListView* view, CustomerListModel* model)
{
    {
        const QSignalBlocker untold(view->selectionModel());
        view->selectionModel()->clear();
    }
    view->viewport()->update();
    model->refill();
}

} // namespace customerlist
