#include "support/payoutwindow.h"

#include "support/widgets.h"

#include <QTreeView>
#include <QTreeWidget>

namespace payoutwindow {

QTreeWidget* runList(QWidget* form)
{
    return widgets::child<QTreeWidget>(form, "List_Laeufe");
}

QTreeView* recipientList(QWidget* form)
{
    return widgets::child<QTreeView>(form, "List_Empfaenger");
}

QStringList runRows(QWidget* form)
{
    QStringList rows;
    QTreeWidget* list = runList(form);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList columns;
        for (int c = 0; c < list->columnCount(); ++c)
            columns << list->topLevelItem(i)->text(c);
        rows << columns.join('|');
    }
    return rows;
}

} // namespace payoutwindow
