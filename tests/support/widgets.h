#pragma once

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

// Finding and driving the controls of a window in tests.
namespace widgets {

// The control of that objectName; a missing control ends the test run.
template <class W = QWidget> W* child(QWidget* form, const QString& name)
{
    W* w = form->findChild<W*>(name);
    if (!w)
        qFatal("no control %s", qPrintable(name));
    return w;
}

// The window's list List1.
QListView* list(QWidget* form);
// The accounting window's tree TreeView1.
QTreeWidget* tree(QWidget* form);
// The box Text1_<index> of the customer and maintenance windows.
QLineEdit* box(QWidget* form, int index);
// Clicks the button of that name.
void click(QWidget* form, const char* button);
// The selected row of List1, -1 for none (or more than one).
int selectedRow(QWidget* form);
int selectedRow(QListView* view);
// Clicks row of List1 as the user would.
void clickRow(QWidget* form, int row);
void clickRow(QListView* view, int row);

// Deletes the windows closed so far, as the event loop does when it next
// gets to them.
void deleteClosed();

} // namespace widgets
