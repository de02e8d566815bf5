// The accounting window at sizes a user's file may reach: no limit on the
// rows of the list or the recruits of one customer. A test program of its
// own, kept out of the quick test run for its size, which is the point:
//
//   QT_QPA_PLATFORM=offscreen bench_limits
//
// Fails like a test when a limit shows.

#include "support/fixture.h"
#include "support/widgets.h"

#include "core/numbers/numbertext.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/widgets/twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

class BenchLimits : public Fixture
{
    Q_OBJECT
private slots:
    void initTestCase() { fonts::installSubstitutions(); }
    void noRowOrNodeLimits();
};

void BenchLimits::noRowOrNodeLimits()
{
    // 100,001 recruits of one customer on line 1, and the list beyond 32,767 rows.
    constexpr int recruits = 100001;
    QList<Kundensatz> rows{customer(1, "Groß", "Werber")};
    for (int id = 2; id <= recruits + 1; ++id)
        rows << customer(id, "R", QString::number(id), 1, 1.0);
    rows << customer(recruits + 2, "Letzter", "Kunde", recruits + 1, 100.0);
    QVERIFY(env().createStore(rows));
    Form_Abrechnung* form = openAccounting(env());
    auto* tree = widgets::child<QTreeWidget>(form, "TreeView1");
    QCOMPARE(tree->topLevelItem(0)->childCount(), recruits);
    QCOMPARE(tree->topLevelItem(0)->child(recruits - 1)->text(0),
             QString("K100002 - R 100002 - 1 € - 0,07 €"));
    // 100,001 × 0,07 plus 100 × 4 %, summed one by one.
    double total = 0.0;
    for (int i = 0; i < recruits; ++i)
        total += 0.07;
    total += 4.0;
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), numbertext::fromDouble(total));

    auto* list = widgets::child<QListView>(form, "List1");
    QCOMPARE(list->model()->rowCount(), recruits + 2);
    auto* box = widgets::child<QLineEdit>(form, "Text_Suche");
    box->setText("Letzter");
    widgets::child<QPushButton>(form, "Cmd_Suche")->click();
    QCOMPARE(widgets::selectedRow(list), recruits + 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("Letzter Kunde"));
}

QTEST_MAIN(BenchLimits)
#include "bench_limits.moc"
