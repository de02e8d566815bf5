#include "support/widgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>

namespace widgets {

QListView* list(QWidget* form)
{
    return child<QListView>(form, QStringLiteral("List1"));
}

QTreeWidget* tree(QWidget* form)
{
    return child<QTreeWidget>(form, QStringLiteral("TreeView1"));
}

QLineEdit* box(QWidget* form, int index)
{
    return child<QLineEdit>(form, QStringLiteral("Text1_%1").arg(index));
}

void click(QWidget* form, const char* button)
{
    QTest::mouseClick(child<QPushButton>(form, QString::fromLatin1(button)), Qt::LeftButton);
}

int selectedRow(QWidget* form)
{
    return selectedRow(list(form));
}

int selectedRow(QListView* view)
{
    const QModelIndexList rows = view->selectionModel()->selectedIndexes();
    return rows.size() == 1 ? rows.first().row() : -1;
}

void clickRow(QWidget* form, int row)
{
    clickRow(list(form), row);
}

void clickRow(QListView* view, int row)
{
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void deleteClosed()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace widgets
