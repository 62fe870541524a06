// What a person sees of the results browser and its graph, grabbed from a real X server.
#include "data_base_form.h"

#include "../results/results_fixture.h"
#include "data_plot.h"
#include "screenshot.h"
#include "test_environment.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cmath>

// Stores a 400-row table and a 3-row one, opens the browser on them and follows the larger table
// from the grid to the graph. initTestCase has to open the database first, because the test
// fetches it again as the default connection. Each window is awaited until exposed before it is
// grabbed, and a failed check ends the test before the later steps.
class TestDataBaseFormScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void initTestCase() { QVERIFY(openDefaultResultsDatabase().isOpen()); }

  void browserShowsTheTableAndItsGraph() {
    // An hour back leaves room for the 400 stamps: the last one lies only 39.9 seconds after the
    // first.
    const QDateTime first = QDateTime::currentDateTime().addSecs(-3600);
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(createMeasurementTable(db, QStringLiteral("RV7 墙面 3m")).isEmpty());
    MeasurementTableWriter writer;
    for (int i = 0; i < 400; ++i)
      writer.insert(measurementRow(QStringLiteral("RV7 墙面 3m"), first.addMSecs(i * 100), QStringLiteral("RV7"),
                                   3000.0 + 4.0 * std::sin(i / 9.0), QStringLiteral("1234567890123456")));
    QVERIFY(fillMeasurementTable(QStringLiteral("second"), 3, first));

    DataBaseForm form;
    form.showHistoryDataSlot();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *grid = child<QTableView>(&form, "lidarListTableView_P");
    // Of the 403 rows stored, the grid holds the 400 of one table; those of "second" stay out.
    QCOMPARE(grid->model()->rowCount(), 403 - 3);
    // Stamps fit their 250-pixel column whole, and the range column takes the rest of the grid.
    QCOMPARE(grid->columnWidth(0), 250);
    QVERIFY(grid->horizontalHeader()->stretchLastSection());
    const QString browser = screenshot::save(screenshot::grabScreen(&form), QStringLiteral("results_browser"));
    QVERIFY(!browser.isEmpty());

    child<QPushButton>(&form, "exportToGraph")->click();
    QVERIFY(QTest::qWaitForWindowExposed(form.graph()));
    // One range per grid row: none is lost on the way to the graph.
    QCOMPARE(form.graph()->rangeCount(), 400);
    const QString graph = screenshot::save(screenshot::grabScreen(form.graph()), QStringLiteral("results_graph"));
    QVERIFY(!graph.isEmpty());
    form.graph()->hide();
  }
};

QTEST_MAIN(TestDataBaseFormScreen)
#include "test_data_base_form_screen.moc"
