// The results toasts of the main window as a person sees them in a real X server, in both
// languages: a table whose rows fail names itself on the title line and gives the reason on the
// body line, a database file deleted while saving says where the rows go now, and one renamed
// also where it went, under a name longer than a toast's line; every text is whole, none cut
// off, wrapped where it is longer than the toast is wide.
#include "orvix_main_window.h"

#include "../results/results_fixture.h"
#include "modal_answerer.h"
#include "notify.h"
#include "notify_manager.h"
#include "orvix_settings.h"
#include "screenshot.h"
#include "test_environment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTranslator>

#include <cmath>

namespace {
LaserScan halfTurn(int n) {
  LaserScan scan;
  for (int i = 0; i < n; ++i) scan.points.push_back({float(i * M_PI / n), 0.2f, float(i)});
  scan.pointCount = n;
  scan.config.angleIncrement = float(M_PI / n);
  return scan;
}
}  // namespace

class TestMainWindowResultsScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void initTestCase() {
    screenshot::useProgramFont();
    // Where the program keeps it.
    QVERIFY(QDir().mkpath(QStringLiteral("dataset")));
    QVERIFY(openDefaultResultsDatabase(QStringLiteral("dataset/laserData.db")).isOpen());
  }

  void resultsToasts_data() {
    QTest::addColumn<bool>("english");  // else the Chinese source texts
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
  }
  void resultsToasts() {
    QFETCH(bool, english);
    QTranslator translator;
    if (english) {
      QVERIFY(translator.load(QStringLiteral(":/translations/orvix/Orvix_en.qm")));
      QCoreApplication::installTranslator(&translator);
    }
    QVERIFY(dropAllMeasurementTables());
    OrvixSettings::instance()->clear();
    {
      OrvixMainWindow window;
      window.lidar.lidarModel.lidarName = QStringLiteral("RV7");
      const QString table = QStringLiteral("RV7 tracking");
      ModalAnswerer answerer;
      answerer.arm([&table](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) dialog->setTextValue(table);
        ModalAnswerer::accept(modal);
      });
      window.saveToDatabaseAction->trigger();
      answerer.disarm();
      window.trackLocked = true;
      window.trackAngle = 0.05f;

      // The table goes: its rows fail, told once.
      QVERIFY(results_sql::dropTable(QSqlDatabase::database(), table).isEmpty());
      NotifyManager *toasts = window.notifications();
      QVERIFY(QTest::qWaitFor([&] {
        window.handleLaserScanData(halfTurn(10), false);
        return toasts->shownNotifies().size() == 1;
      }, 20000));
      // It is made again: the rows go on, and how many were lost is told.
      QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
      QVERIFY(QTest::qWaitFor([&] {
        window.handleLaserScanData(halfTurn(10), false);
        return toasts->shownNotifies().size() == 2;
      }, 20000));
      // Then the whole file, while saving goes on into a new one.
      for (const char *file : {"laserData.db", "laserData.db-wal", "laserData.db-shm"})
        QFile::remove(QStringLiteral("dataset/") + QLatin1String(file));
      QVERIFY(QTest::qWaitFor([&] {
        window.handleLaserScanData(halfTurn(10), false);
        return toasts->shownNotifies().size() == 3;
      }, 20000));
      // And the new file renamed to archive it: where it went, and that saving goes on again.
      const QString archive = QStringLiteral("archived-2024-05-01-morning-shift.db");
      QFile::remove(QStringLiteral("dataset/") + archive);
      QVERIFY(QFile::rename(QStringLiteral("dataset/laserData.db"), QStringLiteral("dataset/") + archive));
      QVERIFY(QTest::qWaitFor([&] {
        window.handleLaserScanData(halfTurn(10), false);
        return toasts->shownNotifies().size() == 4;
      }, 20000));
      for (Notify *toast : toasts->shownNotifies()) {
        QVERIFY(QTest::qWaitForWindowExposed(toast));
        QTRY_COMPARE_WITH_TIMEOUT(toast->windowOpacity(), 1.0, 2000);
      }

      QRect area;
      for (Notify *toast : toasts->shownNotifies()) area |= toast->frameGeometry();
      area.adjust(-10, -10, 10, 10);
      // Painted in their present state and sent ahead of the grab: nothing left to settle.
      const QImage image = screenshot::grabScreenArea(area);
      QVERIFY(!image.isNull());
      const QString shot = english ? QStringLiteral("results_toasts_en") : QStringLiteral("results_toasts_cn");
      QVERIFY(!screenshot::save(image, shot).isEmpty());

      // Each line whole: what the labels show is the toast's text, with no ellipsis.
      const QList<Notify *> shown = toasts->shownNotifies();
      QCOMPARE(shown[0]->title(), QCoreApplication::translate("OrvixMainWindow", "数据未写入表 %1").arg(table));
      QCOMPARE(shown[0]->body(), QStringLiteral("no such table: RV7 tracking"));
      QCOMPARE(shown[1]->title(), QCoreApplication::translate("OrvixMainWindow", "数据重新写入表 %1").arg(table));
      // The count in its plural form: its figure, or in English "One" for a single row.
      const QRegularExpressionMatch figure = QRegularExpression(QStringLiteral("\\d+")).match(shown[1]->body());
      QCOMPARE(shown[1]->body(), QCoreApplication::translate("OrvixMainWindow", "%n 行数据未能写入", nullptr,
                                                             figure.hasMatch() ? figure.captured().toInt() : 1));
      QCOMPARE(shown[2]->title(), QCoreApplication::translate("OrvixMainWindow", "数据库文件已丢失"));
      QCOMPARE(shown[2]->body(),
               QCoreApplication::translate("OrvixMainWindow", "数据继续写入新的 %1").arg(QStringLiteral("laserData.db")));
      QCOMPARE(shown[3]->title(), QCoreApplication::translate("OrvixMainWindow", "数据库文件已移到 %1").arg(archive));
      QCOMPARE(shown[3]->body(), shown[2]->body());
      // Every letter on the labels, the long name on a line of its own where it does not fit.
      const auto letters = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
      for (Notify *toast : shown) {
        QCOMPARE(letters(toast->findChild<QLabel *>(QStringLiteral("notify-title"))->text()), letters(toast->title()));
        QCOMPARE(letters(toast->findChild<QLabel *>(QStringLiteral("notify-body"))->text()), letters(toast->body()));
      }
      QVERIFY(shown[3]->findChild<QLabel *>(QStringLiteral("notify-title"))->text().contains(QLatin1Char('\n')));
      QVERIFY(shown[3]->height() > shown[2]->height());
    }
    QCoreApplication::removeTranslator(&translator);
  }
};

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  TestMainWindowResultsScreen test;
  return QTest::qExec(&test, argc, argv);
}
#include "test_main_window_results_screen.moc"
