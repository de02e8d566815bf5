#include "gui/widgets/customerlistview.h"

#include "gui/widgets/customerlistmodel.h"

#include <QItemSelectionModel>
#include <QListView>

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

} // namespace customerlist
