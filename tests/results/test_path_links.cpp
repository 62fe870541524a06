// Where a path leads through its symbolic links, checked against the kernel itself: the file
// that opening the path for writing makes (or finds) is the one the path is said to reach,
// through links that hold "..", chains, absolute targets and links to files not made yet; a
// loop is refused with the kernel's reason.
#include "path_links.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

class TestPathLinks : public QObject {
  Q_OBJECT
  TestEnvironment env;

  // The tree every row walks, in a folder of its own:
  //   a/ly -> ../x/y    a link one level down that climbs out of its own folder
  //   dd -> a/ly/../r.db  ".." after that link: the parent of x/y, not of a/ly
  //   abs -> <tree>/x/y/q.db, c1 -> c2, c2 -> a/ly/../c.db, new -> x/y/n.db (not made yet)
  //   l1 -> l2, l2 -> l1, self -> self, deep -> deep/x (loops)
  QString tree() const { return QDir::current().filePath(QStringLiteral("tree")); }

 private slots:
  void initTestCase() {
    QDir root(tree());
    QVERIFY(root.mkpath(QStringLiteral("a")));
    QVERIFY(root.mkpath(QStringLiteral("x/y")));
    const QList<QPair<QString, QString>> links = {
        {"a/ly", "../x/y"},        {"dd", "a/ly/../r.db"}, {"abs", root.filePath("x/y/q.db")},
        {"c1", "c2"},              {"c2", "a/ly/../c.db"}, {"new", "x/y/n.db"},
        {"l1", "l2"},              {"l2", "l1"},           {"self", "self"},
        {"deep", "deep/x"},
    };
    for (const auto &link : links)
      QVERIFY2(::symlink(QFile::encodeName(link.second).constData(), QFile::encodeName(root.filePath(link.first)).constData()) == 0,
               qPrintable(link.first));
  }

  void pathLeadsWhereTheKernelOpens_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("no link") << "x/plain.db";
    QTest::newRow("\"..\" after a link") << "dd";
    QTest::newRow("\"..\" after a link in the path") << "a/ly/../z.db";
    QTest::newRow("\"..\" after a link, relative to the working folder") << "tree-relative";
    QTest::newRow("absolute target") << "abs";
    QTest::newRow("chain") << "c1";
    QTest::newRow("target not made yet") << "new";
    QTest::newRow("dots in the path itself") << "./a/../x/./y/d.db";
  }
  void pathLeadsWhereTheKernelOpens() {
    QFETCH(QString, path);
    // A path as the user types it, relative to the working folder.
    const QString typed = path == QLatin1String("tree-relative") ? QStringLiteral("tree/a/ly/../w.db")
                                                                  : QStringLiteral("tree/") + path;
    const QString said = pathThroughLinks(typed);
    const int descriptor = ::open(QFile::encodeName(typed).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY2(descriptor >= 0, qPrintable(qt_error_string(errno)));
    ::close(descriptor);
    char opened[PATH_MAX];
    QVERIFY(::realpath(QFile::encodeName(typed).constData(), opened));
    QCOMPARE(said, QFile::decodeName(opened));
  }

  void loopIsRefusedWithTheKernelsReason_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("two links") << "l1";
    QTest::newRow("itself") << "self";
    QTest::newRow("through itself") << "deep";
    QTest::newRow("in a folder of the path") << "l1/r.db";
  }
  void loopIsRefusedWithTheKernelsReason() {
    QFETCH(QString, path);
    const QString typed = QStringLiteral("tree/") + path;
    const int descriptor = ::open(QFile::encodeName(typed).constData(), O_WRONLY | O_CREAT, 0600);
    const int kernelError = errno;
    QCOMPARE(descriptor, -1);
    QString refusal;
    QCOMPARE(pathThroughLinks(typed, &refusal), QString());
    QCOMPARE(refusal, qt_error_string(kernelError));
  }
};

QTEST_GUILESS_MAIN(TestPathLinks)
#include "test_path_links.moc"
