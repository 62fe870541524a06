// The emulator programs' command lines as a person meets them: --help lists every option with
// what it does, and every periodic fault with its unit; a line it refuses points to --help.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Run {
  int exitCode = -1;
  QString out;
  QString err;
};

Run runProgram(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  Run run;
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

}  // namespace

class TestEmulatorPrograms : public QObject {
  Q_OBJECT

  // A row for each program.
  static void programRows() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("faults");  // the periodic faults the program must list
    const QStringList outages{"--silence-every", "--hangup-every"};
    const QStringList network = outages + QStringList{"--bad-magic-every", "--short-every", "--oversized-every",
                                                      "--reversed-every", "--spoof-every"};
    QTest::newRow("rv7") << SCANVALE_RV7_EMULATOR
                         << outages + QStringList{"--bad-checksum-every", "--bad-header-every", "--stray-every",
                                                  "--short-every", "--long-every"};
    QTest::newRow("generic serial") << SCANVALE_GENERIC_SERIAL_EMULATOR
                                    << outages + QStringList{"--bad-checksum-every", "--stray-every", "--weak-every",
                                                             "--gap-every"};
    QTest::newRow("single point") << SCANVALE_SINGLE_POINT_EMULATOR << outages + QStringList{"--broken-header-every"};
    QTest::newRow("plx") << SCANVALE_PLX_EMULATOR << network;
    QTest::newRow("wq") << SCANVALE_WQ_EMULATOR << network;
  }

 private slots:
  // Regression: the "every N" faults were read as seconds and nothing said so.
  void helpSaysTheUnitOfEveryFault_data() { programRows(); }
  void helpSaysTheUnitOfEveryFault() {
    QFETCH(QString, program);
    QFETCH(QStringList, faults);
    const Run run = runProgram(program, {QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    QVERIFY2(run.out.startsWith(QStringLiteral("usage: ")), qPrintable(run.out));
    // Every option's line: its name, its value, and what it does.
    const QRegularExpression optionLine(QStringLiteral("^  (--[a-z-]+)( \\S+)?  +(\\S.*)$"),
                                        QRegularExpression::MultilineOption);
    QMap<QString, QString> said;
    for (auto it = optionLine.globalMatch(run.out); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      said.insert(m.captured(1), m.captured(2).trimmed() + QLatin1Char('|') + m.captured(3));
    }
    for (const QString &fault : faults) {
      QVERIFY2(said.contains(fault), qPrintable(fault + " missing from\n" + run.out));
      const QString line = said.value(fault);
      if (line.startsWith(QLatin1String("N:MS|")))
        QVERIFY2(line.endsWith(QLatin1String("for MS milliseconds, once every N seconds")), qPrintable(line));
      else
        QVERIFY2(line.startsWith(QLatin1String("N|")) && line.endsWith(QLatin1String(", once every N seconds")),
                 qPrintable(fault + ": " + line));
    }
    // Every option that ends in "-every" is a periodic fault and says so.
    for (auto it = said.cbegin(); it != said.cend(); ++it)
      if (it.key().endsWith(QLatin1String("-every")))
        QVERIFY2(it.value().contains(QLatin1String("once every N seconds")), qPrintable(it.key()));
    QVERIFY(said.contains(QStringLiteral("--seconds")));
    QVERIFY(said.value(QStringLiteral("--seconds")).contains(QLatin1String("seconds")));
  }

  void refusedLinePointsToHelp_data() { programRows(); }
  void refusedLinePointsToHelp() {
    QFETCH(QString, program);
    const Run run = runProgram(program, {QStringLiteral("--no-such-option")});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("usage: ")) && run.err.contains(QLatin1String("--help")),
             qPrintable(run.err));
  }
};

QTEST_GUILESS_MAIN(TestEmulatorPrograms)
#include "test_emulator_programs.moc"
