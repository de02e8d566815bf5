// The source tree's folders are its layers: src/core/<subsystem>,
// src/gui/<subsystem> and src/app. A file may include only its own layer and
// those below it (app -> gui -> core), and the folders must not include one
// another in a cycle of any length. The core returns what happened and never
// shows it: no file of src/core but the message service's own uses it.
#include "support/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

int rank(const QString& layer)
{
    static const QStringList order{QStringLiteral("core"), QStringLiteral("gui"),
                                   QStringLiteral("app")};
    return int(order.indexOf(layer));
}

// "core/store" for src/core/store/x.h, "app" for src/app/x.h; empty when
// the path lies in no layer.
QString folderOf(const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.size() < 2 || rank(parts[0]) < 0)
        return QString();
    if (parts[0] == QLatin1String("app"))
        return parts[0];
    return parts.size() >= 3 ? parts[0] + QLatin1Char('/') + parts[1] : QString();
}

// Finds one cycle in the folder graph; empty when there is none.
QStringList findCycle(const QMap<QString, QSet<QString>>& edges)
{
    QMap<QString, int> state; // 0 unvisited, 1 on the path, 2 done
    QStringList path;
    QStringList cycle;
    std::function<bool(const QString&)> visit = [&](const QString& node) {
        state[node] = 1;
        path.append(node);
        for (const QString& next : edges.value(node)) {
            if (state.value(next) == 1) {
                cycle = path.mid(path.indexOf(next));
                cycle.append(next);
                return true;
            }
            if (state.value(next) == 0 && visit(next))
                return true;
        }
        path.removeLast();
        state[node] = 2;
        return false;
    };
    for (auto it = edges.keyBegin(); it != edges.keyEnd(); ++it) {
        if (state.value(*it) == 0 && visit(*it))
            return cycle;
    }
    return {};
}

// Every fault of the tree below root (the src folder), one line each.
QStringList layerFaults(const QString& root)
{
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"),
                                            QRegularExpression::MultilineOption);
    QStringList faults;
    QMap<QString, QSet<QString>> edges;
    const QDir base(root);
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = base.relativeFilePath(it.next());
        const QString from = folderOf(relative);
        if (from.isEmpty()) {
            faults << QStringLiteral("%1: in no layer folder").arg(relative);
            continue;
        }
        QFile file(it.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            faults << QStringLiteral("%1: unreadable").arg(relative);
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            const QString to = folderOf(target);
            if (to.isEmpty())
                continue; // generated files and sources outside the layers
            const QString fromLayer = from.section(QLatin1Char('/'), 0, 0);
            const QString toLayer = to.section(QLatin1Char('/'), 0, 0);
            if (rank(toLayer) > rank(fromLayer))
                faults << QStringLiteral("%1 includes %2 of a higher layer").arg(relative, target);
            if (to != from)
                edges[from].insert(to);
        }
    }
    const QStringList cycle = findCycle(edges);
    if (!cycle.isEmpty())
        faults << QStringLiteral("folder cycle: %1").arg(cycle.join(QStringLiteral(" -> ")));
    faults.sort();
    return faults;
}

// Every file of src/core outside core/messages that shows a message, one
// line each: it includes the message service or calls into it. The
// catalogue of texts is no service, and comments do not count.
QStringList messageFaults(const QString& root)
{
    static const QRegularExpression service(
        QStringLiteral(R"(^\s*#\s*include\s*"core/messages/messages\.h"|)"
                       R"(\bmessages\s*::\s*(show|install)\s*\()"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression comment(QStringLiteral("//[^\n]*"));
    QStringList faults;
    const QDir base(root);
    QDirIterator it(base.filePath(QStringLiteral("core")),
                    {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = base.relativeFilePath(it.next());
        if (relative.startsWith(QLatin1String("core/messages/")))
            continue;
        QFile file(it.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            faults << QStringLiteral("%1: unreadable").arg(relative);
            continue;
        }
        const QString code = QString::fromUtf8(file.readAll()).remove(comment);
        if (service.match(code).hasMatch())
            faults << QStringLiteral("%1 shows a message").arg(relative);
    }
    faults.sort();
    return faults;
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT
private slots:
    void faultsOfSmallTrees_data();
    void faultsOfSmallTrees();
    void theSourceTreeKeepsItsLayers();
    void theCoreShowsNoMessage();
};

void TestLayers::faultsOfSmallTrees_data()
{
    // Each file is "path: included path, ... | code" below src.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("layers in order")
        << QStringList{"app/main.cpp: gui/shell/main.h, core/store/db.h",
                       "gui/shell/main.h: gui/widgets/w.h, core/store/db.h",
                       "gui/widgets/w.h: core/store/db.h", "core/store/db.h: x.moc"}
        << QStringList{};
    QTest::newRow("core includes a window")
        << QStringList{"core/store/db.cpp: gui/shell/main.h", "gui/shell/main.h:"}
        << QStringList{"core/store/db.cpp includes gui/shell/main.h of a higher layer"};
    QTest::newRow("gui includes app")
        << QStringList{"gui/widgets/w.cpp: app/registry.h", "app/registry.h: gui/widgets/w.h"}
        << QStringList{"folder cycle: app -> gui/widgets -> app",
                       "gui/widgets/w.cpp includes app/registry.h of a higher layer"};
    QTest::newRow("cycle of three folders in one layer")
        << QStringList{"core/a/a.cpp: core/b/b.h", "core/b/b.h: core/c/c.h",
                       "core/c/c.h: core/a/a.h", "core/a/a.h:"}
        << QStringList{"folder cycle: core/a -> core/b -> core/c -> core/a"};
    QTest::newRow("file outside the layer folders")
        << QStringList{"common/x.cpp:", "core/numbers/n.h:"}
        << QStringList{"common/x.cpp: in no layer folder"};
    QTest::newRow("core shows messages: include, call, install")
        << QStringList{"core/store/a.cpp: core/messages/messages.h",
                       "core/rates/r.cpp: | void f() { messages::show(t, Icon::Warning); }",
                       "core/x/x.h: | inline void g() { messages :: install (&s); }"}
        << QStringList{"core/rates/r.cpp shows a message", "core/store/a.cpp shows a message",
                       "core/x/x.h shows a message"};
    QTest::newRow("no message: texts, comments, the service itself, the windows")
        << QStringList{"core/settings/s.cpp: core/messages/catalogue.h | QString t() { return "
                       "messages::text::a(); } // then messages::show()",
                       "core/messages/m.cpp: core/messages/messages.h | void h() { "
                       "messages::show(m); }",
                       "gui/shell/w.cpp: core/messages/messages.h | void w() { messages::show(m); "
                       "}"}
        << QStringList{};
}

void TestLayers::faultsOfSmallTrees()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    for (const QString& entry : files) {
        const QString path = entry.section(QLatin1Char(':'), 0, 0);
        const QString rest = entry.section(QLatin1Char(':'), 1);
        QString text;
        for (const QString& target :
             rest.section(QLatin1Char('|'), 0, 0).split(QLatin1Char(','), Qt::SkipEmptyParts))
            text += QStringLiteral("#include \"%1\"\n").arg(target.trimmed());
        text += rest.section(QLatin1Char('|'), 1) + QLatin1Char('\n');
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(path).path()));
        QVERIFY(writeFile(dir.filePath(path), text.toUtf8()));
    }
    QStringList faults = layerFaults(dir.path()) + messageFaults(dir.path());
    faults.sort();
    QCOMPARE(faults, expected);
}

void TestLayers::theSourceTreeKeepsItsLayers()
{
    const QStringList faults = layerFaults(QStringLiteral(RAVELON_SOURCE_DIR "/src"));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestLayers::theCoreShowsNoMessage()
{
    const QStringList faults = messageFaults(QStringLiteral(RAVELON_SOURCE_DIR "/src"));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
