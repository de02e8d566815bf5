#include "core/customers/recruiterrules.h"

#include <QTest>

#include <utility>

using store::Outcome;

namespace {

// Customers as (ID, Von), in ascending ID.
using Customers = QList<std::pair<qint32, qint32>>;

enum class Write
{
    Delete,
    Reassign,
    Create
};

// The records in memory, but for one ID that the store cannot answer for,
// as a server whose statement fails.
class FailingLookup final : public recruiters::Lookup
{
public:
    FailingLookup(const QVector<Kundensatz>& records, qint32 failsAt)
        : m_records(records), m_failsAt(failsAt)
    {
    }
    std::optional<qint32> recruiterOf(qint32 id) const override
    {
        if (id == m_failsAt)
            return std::nullopt;
        return m_records.recruiterOf(id);
    }
    std::optional<bool> hasRecruits(qint32 id) const override
    {
        if (id == m_failsAt)
            return std::nullopt;
        return m_records.hasRecruits(id);
    }

private:
    recruiters::RecordLookup m_records;
    qint32 m_failsAt;
};

} // namespace

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Write)

class TestRecruiterRules : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
};

void TestRecruiterRules::rules_data()
{
    QTest::addColumn<Customers>("customers");
    QTest::addColumn<Write>("write");
    QTest::addColumn<qint32>("id");
    QTest::addColumn<qint32>("von");
    QTest::addColumn<qint32>("failsAt"); // 0: every lookup answers
    QTest::addColumn<Outcome>("expected");

    const Customers twoByOne = {{1, 0}, {2, 1}};
    QTest::newRow("delete without recruits")
        << twoByOne << Write::Delete << 2 << 0 << 0 << Outcome::Done;
    QTest::newRow("delete with recruits")
        << twoByOne << Write::Delete << 1 << 0 << 0 << Outcome::HasRecruits;
    QTest::newRow("delete, lookup fails")
        << twoByOne << Write::Delete << 2 << 0 << 2 << Outcome::Failed;

    QTest::newRow("reassign without recruits")
        << Customers{{1, 0}, {2, 0}} << Write::Reassign << 2 << 1 << 0 << Outcome::Done;
    QTest::newRow("reassign to none with recruits")
        << twoByOne << Write::Reassign << 1 << 0 << 0 << Outcome::HasRecruits;
    QTest::newRow("self recruit") << twoByOne << Write::Reassign << 2 << 2 << 0
                                  << Outcome::SelfRecruit;
    // The recruits' rule is told first, as the windows have always said.
    QTest::newRow("self recruit with recruits")
        << twoByOne << Write::Reassign << 1 << 1 << 0 << Outcome::HasRecruits;
    QTest::newRow("reassign, lookup fails")
        << twoByOne << Write::Reassign << 2 << 2 << 2 << Outcome::Failed;

    const Customers line = {{1, 0}, {2, 1}, {3, 2}};
    QTest::newRow("create below a line") << line << Write::Create << 4 << 3 << 0 << Outcome::Done;
    QTest::newRow("create without recruiter")
        << Customers{{1, 2}} << Write::Create << 2 << 0 << 0 << Outcome::Done;
    QTest::newRow("create, recruiter is the new ID")
        << Customers{{1, 0}} << Write::Create << 2 << 2 << 0 << Outcome::LeadsBack;
    // Records left from a customer of the ID the new one takes.
    QTest::newRow("create, recruiter recruited by the new ID")
        << Customers{{1, 0}, {2, 3}} << Write::Create << 3 << 2 << 0 << Outcome::LeadsBack;
    QTest::newRow("create, leads back two lines up")
        << Customers{{1, 3}, {2, 1}} << Write::Create << 3 << 2 << 0 << Outcome::LeadsBack;
    QTest::newRow("create, leads back across a gap")
        << Customers{{1, 0}, {5, 9}, {7, 5}} << Write::Create << 9 << 7 << 0 << Outcome::LeadsBack;
    QTest::newRow("create, recruiter's recruiter missing")
        << Customers{{1, 0}, {5, 8}, {7, 5}} << Write::Create << 9 << 7 << 0 << Outcome::Done;
    QTest::newRow("create below a stored circle")
        << Customers{{1, 2}, {2, 1}} << Write::Create << 3 << 1 << 0 << Outcome::Done;
    QTest::newRow("create, lookup fails up the line")
        << line << Write::Create << 4 << 3 << 2 << Outcome::Failed;
}

void TestRecruiterRules::rules()
{
    QFETCH(Customers, customers);
    QFETCH(Write, write);
    QFETCH(qint32, id);
    QFETCH(qint32, von);
    QFETCH(qint32, failsAt);
    QFETCH(Outcome, expected);

    QVector<Kundensatz> records;
    for (const auto& [customerId, recruiter] : customers) {
        Kundensatz k;
        k.ID = customerId;
        k.Von = recruiter;
        records.append(k);
    }
    const FailingLookup lookup(records, failsAt);
    switch (write) {
    case Write::Delete:
        QCOMPARE(recruiters::checkDelete(lookup, id), expected);
        break;
    case Write::Reassign:
        QCOMPARE(recruiters::checkReassign(lookup, id, von), expected);
        break;
    case Write::Create:
        QCOMPARE(recruiters::checkCreate(lookup, id, von), expected);
        break;
    }
}

QTEST_GUILESS_MAIN(TestRecruiterRules)
#include "tst_recruiterrules.moc"
