#include "support/widgets.h"

#include <QItemSelectionModel>

namespace widgets {

QListView* list(QWidget* form)
{
    return child<QListView>(form, QStringLiteral("List1"));
}

void click(QWidget* form, const char* button)
{
    QTest::mouseClick(child<QPushButton>(form, QString::fromLatin1(button)), Qt::LeftButton);
}

int selectedRow(QWidget* form)
{
    const QModelIndexList rows = list(form)->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void clickRow(QWidget* form, int row)
{
    QListView* view = list(form);
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace widgets
