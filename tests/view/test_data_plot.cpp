// The range chart: statistics and their label, the mean graph, the heading variant, the bounded
// history, live feeding only while shown, and saving as PNG.
#include "data_plot.h"
#include "modal_answerer.h"
#include "test_environment.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <qcustomplot.h>

namespace {
// Copies the plotted values in the container's order, which is ascending by key, so tests can
// compare whole vectors.
QVector<double> values(const QCPGraph *graph) {
  QVector<double> out;
  for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) out << it->value;
  return out;
}
QVector<double> keys(const QCPGraph *graph) {
  QVector<double> out;
  for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) out << it->key;
  return out;
}
// The shown chart is itself application-modal; only message boxes are answered and counted.
ModalAnswerer::Answer answerMessageBoxes(int *count, QString *lastText = nullptr) {
  // The returned function keeps both pointers, so the caller's counter and text must outlive the
  // answerer that is armed with it.
  return [count, lastText](QWidget *modal) {
    auto *box = qobject_cast<QMessageBox *>(modal);
    // Anything but a message box is left open; accepting it could close the chart under test.
    if (!box) return;
    ++*count;
    if (lastText) *lastText = box->text();
    ModalAnswerer::accept(box);
  };
}
}  // namespace

class TestDataPlot : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void statistics_data() {
    QTest::addColumn<QVector<double>>("ranges");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QVector<double>>("means");
    // The means column holds the running mean after each range: 10 / 1 = 10, then (10 + 20) / 2 =
    // 15.
    QTest::newRow("two ranges") << QVector<double>{10, 20} << QStringLiteral("最小: 10 最大: 20 均值: 15")
                                << QVector<double>{10, 15};
    // Fixed start values (minimum 100000, maximum 0) would keep 100000 and 0 in these two.
    QTest::newRow("all above 100000") << QVector<double>{150000, 120000}
                                      << QStringLiteral("最小: 120000 最大: 150000 均值: 135000")
                                      << QVector<double>{150000, 135000};
    // Running means: -5, then -8 / 2 = -4, then -12 / 3 = -4.
    QTest::newRow("all negative") << QVector<double>{-5, -3, -4} << QStringLiteral("最小: -5 最大: -3 均值: -4")
                                  << QVector<double>{-5, -4, -4};
    // The label rounds to six digits while the graph keeps full precision: the second mean is
    // plotted as 1234.56785 and shown as 1234.57.
    QTest::newRow("six significant digits") << QVector<double>{1234.5678, 1234.5679}
                                            << QStringLiteral("最小: 1234.57 最大: 1234.57 均值: 1234.57")
                                            << QVector<double>{1234.5678, 1234.56785};
    QTest::newRow("one range") << QVector<double>{42} << QStringLiteral("最小: 42 最大: 42 均值: 42")
                               << QVector<double>{42};
  }
  void statistics() {
    QFETCH(QVector<double>, ranges);
    QFETCH(QString, label);
    QFETCH(QVector<double>, means);
    DataPlot chart;
    // Values from an earlier measurement must not leak into the next one.
    chart.onUpdateData(1, 99999);
    // These two outliers would widen minimum and maximum in most rows if clearData() left the old
    // statistics in place.
    chart.onUpdateData(2, -99999);
    chart.clearData();
    for (int i = 0; i < ranges.size(); ++i) chart.onUpdateData(1000.5 + i, ranges[i]);
    QCOMPARE(chart.meanLabel()->text(), label);
    QCOMPARE(values(chart.plot()->graph(0)), ranges);
    // Each range adds a point to both graphs under the same key, so the mean curve lines up with
    // the ranges.
    QCOMPARE(keys(chart.plot()->graph(1)), keys(chart.plot()->graph(0)));
    const QVector<double> shownMeans = values(chart.plot()->graph(1));
    QCOMPARE(shownMeans.size(), means.size());
    // Means come out of floating-point arithmetic and are compared with a tolerance; the ranges
    // above are stored unchanged and compared exactly.
    for (int i = 0; i < means.size(); ++i) QVERIFY2(qFuzzyCompare(shownMeans[i], means[i]), qPrintable(QString::number(i)));
  }

  // Hours of tracking must not make every replot slower: the graphs keep the newest points,
  // while the statistics still cover every range since the clear.
  void historyKeepsTheNewestPoints() {
    DataPlot chart;
    chart.setHistoryLimit(5);
    const QVector<double> ranges{3, 9, 1, 4, 4, 4, 4, 3};
    for (int i = 0; i < ranges.size(); ++i) chart.onUpdateData(i + 1, ranges[i]);
    // Eight points with a limit of five: keys 1 to 3 have been dropped, and the mean graph is cut
    // in step with the range graph.
    QCOMPARE(keys(chart.plot()->graph(0)), (QVector<double>{4, 5, 6, 7, 8}));
    QCOMPARE(values(chart.plot()->graph(0)), (QVector<double>{4, 4, 4, 4, 3}));
    QCOMPARE(keys(chart.plot()->graph(1)), (QVector<double>{4, 5, 6, 7, 8}));
    // The 1 and the 9 are no longer in the graph but still count. The mean shows it as well: all
    // eight ranges add up to 32, and 32 / 8 = 4, whereas the five kept points would give 19 / 5 =
    // 3.8.
    QCOMPARE(chart.minimum(), 1.0);
    QCOMPARE(chart.maximum(), 9.0);
    QCOMPARE(chart.meanLabel()->text(), QStringLiteral("最小: 1 最大: 9 均值: 4"));
    QCOMPARE(values(chart.plot()->graph(1)).last(), 4.0);

    // No new value follows before the check, so the setter itself has to trim the graph, here from
    // five points to two.
    chart.setHistoryLimit(2);  // a smaller limit applies at once
    QCOMPARE(keys(chart.plot()->graph(0)), (QVector<double>{7, 8}));
  }

  void liveDataOnlyWhileShown() {
    DataPlot chart;
    chart.onAddData(1, 500);
    chart.onAddAngleData(1, 0.5);
    // The chart has not been shown yet, so both live slots must drop their values: no point, no
    // count, and the label keeps its placeholder.
    QVERIFY(chart.plot()->graph(0)->data()->isEmpty());
    QCOMPARE(chart.meanLabel()->text(), QStringLiteral("...."));
    QCOMPARE(chart.rangeCount(), qint64(0));

    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.onAddData(100, 500);
    chart.onAddData(200, 700);
    QCOMPARE(values(chart.plot()->graph(0)), (QVector<double>{500, 700}));
    // Live values refit the axes to the graph.
    QCOMPARE(chart.plot()->xAxis->range(), QCPRange(100, 200));
    // The fit has no margin: the ranges 500 and 700 become the exact ends of the axis.
    QCOMPARE(chart.plot()->yAxis->range(), QCPRange(500, 700));

    // This button hides the chart and empties its graph; the value sent afterwards must be ignored
    // as it was before the first show.
    chart.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    QVERIFY(!chart.isVisible());
    QVERIFY(chart.plot()->graph(0)->data()->isEmpty());
    chart.onAddData(300, 900);
    QVERIFY(chart.plot()->graph(0)->data()->isEmpty());
  }

  // The axes fit the data, shrinking as well as growing.
  void replotFitsTheAxes() {
    DataPlot chart;
    chart.onUpdateData(0, 0);
    chart.onUpdateData(10, 100000);
    // Fits the axes to 0..10 and 0..100000 first, so that the second fit has to shrink both of
    // them.
    chart.replotData();
    chart.clearData();
    chart.onUpdateData(5, 20);
    chart.onUpdateData(6, 30);
    chart.replotData();
    QCOMPARE(chart.plot()->xAxis->range(), QCPRange(5, 6));
    QCOMPARE(chart.plot()->yAxis->range(), QCPRange(20, 30));
  }

  void headingVariant() {
    DataPlot chart;
    chart.onUpdateData(1, 10);
    // Headings arrive in radians and are plotted in degrees: half of pi becomes 90.
    chart.onUpdateAngleData(2, 1.5707963267948966);
    QCPGraph *graph = chart.plot()->graph(0);
    QCOMPARE(values(graph).last(), 90.0);
    QCOMPARE(chart.meanLabel()->text(), QStringLiteral("航向角度: 90"));
    QCOMPARE(graph->name(), QStringLiteral("angle"));
    QCOMPARE(chart.plot()->yAxis->label(), QStringLiteral("角度"));
    // Headings leave the range statistics and the mean graph alone.
    QCOMPARE(chart.rangeCount(), qint64(1));
    QCOMPARE(chart.plot()->graph(1)->dataCount(), 1);
    // Clearing removes the data but not the mode: the graph keeps its heading name and the axis
    // its label.
    chart.clearData();
    QCOMPARE(graph->name(), QStringLiteral("angle"));
    QCOMPARE(chart.plot()->yAxis->label(), QStringLiteral("角度"));
  }

  // Without a sample the time axis shows no time (before any, and after a clear); with one it
  // shows the sample's date.
  void timeAxisShowsNoTimeWithoutASample_data() {
    QTest::addColumn<bool>("heading");
    QTest::newRow("range") << false;
    QTest::newRow("heading") << true;
  }
  void timeAxisShowsNoTimeWithoutASample() {
    QFETCH(bool, heading);
    DataPlot chart;
    const auto shownTimes = [&chart] {
      chart.plot()->toPixmap();  // lays the axis out as a draw does
      QCPAxis *axis = chart.plot()->xAxis;
      // Hidden tick labels count as no time shown, whatever texts the axis still holds.
      return axis->tickLabels() ? axis->tickVectorLabels().toList().join(QLatin1Char('|')) : QString();
    };
    QCOMPARE(shownTimes(), QString());
    // 2023-11-14 22:13:20 UTC.
    const double stamp = 1700000000.0;
    // Two samples a second apart give the time axis a range of some width to fit.
    for (int i = 0; i < 2; ++i) {
      if (heading)
        chart.onUpdateAngleData(stamp + i, 0.5);
      else
        chart.onUpdateData(stamp + i, 100.0);
    }
    chart.replotData();
    const QString times = shownTimes();
    // 1970 would appear if the axis still covered times near zero, the start of the epoch, instead
    // of the samples.
    QVERIFY2(times.contains(QLatin1String("2023")) && !times.contains(QLatin1String("1970")), qPrintable(times));
    chart.clearData();
    QCOMPARE(shownTimes(), QString());
  }

  void titleAndGraphName() {
    DataPlot chart;
    chart.onUpdateTitleName(QStringLiteral("RV7"));
    chart.onUpdateTitleName(QStringLiteral("RV7-B"));
    // Two title updates must leave one item, otherwise the old title would stay drawn beneath the
    // new one.
    QCOMPARE(chart.plot()->itemCount(), 1);  // the title item is reused
    auto *title = qobject_cast<QCPItemText *>(chart.plot()->item(0));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("RV7-B"));
    QCOMPARE(title->position->coords(), QPointF(0.5, 0));
    chart.updateGraphName(QStringLiteral("距离 mm"));
    QCOMPARE(chart.plot()->graph(0)->name(), QStringLiteral("距离 mm"));
  }

  void pngFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "chart" << "chart.png";
    QTest::newRow("lower case") << "chart.png" << "chart.png";
    QTest::newRow("upper case") << "chart.PNG" << "chart.PNG";
    QTest::newRow("mixed case") << "/tmp/x.Png" << "/tmp/x.Png";
    // Only the end of the name counts, so a ".png" further inside still gets the extension added.
    // An extension already there keeps its letter case, as the rows above show.
    QTest::newRow("png inside the name") << "a.png.bak" << "a.png.bak.png";
    QTest::newRow("png without the dot") << "chartpng" << "chartpng.png";
  }
  void pngFileName() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(chartPngFileName(name), expected);
  }

  void saveButtonWritesThePlot() {
    DataPlot chart;
    chart.resize(500, 300);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.onAddData(1, 5);
    chart.onAddData(2, 6);
    const QString base = QDir(m_env.workDir()).filePath(QStringLiteral("chart"));
    int asked = 0;
    chart.setFileNameProvider([&](QWidget *parent) {
      ++asked;
      // A wrong parent gets an empty name, which acts as a cancelled dialog; no file is written
      // and the image check below fails.
      return parent == &chart ? base : QString();
    });
    chart.findChild<QPushButton *>(QStringLiteral("saveAsPngBtn"))->click();
    QCOMPARE(asked, 1);
    // The provider's name has no extension, so finding the file here also shows that the button's
    // path adds it.
    QImage image(base + QStringLiteral(".png"));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), chart.plot()->size());

    // Cancelling the dialog writes nothing and reports nothing.
    ModalAnswerer answerer;
    int boxes = 0;
    answerer.arm(answerMessageBoxes(&boxes));
    // An empty file name stands for a cancelled dialog.
    chart.setFileNameProvider([](QWidget *) { return QString(); });
    chart.findChild<QPushButton *>(QStringLiteral("saveAsPngBtn"))->click();
    QCOMPARE(boxes, 0);
    // The listing must match exactly, so a test that runs earlier and leaves another file in the
    // shared working directory would make this one fail.
    QCOMPARE(QDir(m_env.workDir()).entryList(QDir::Files), QStringList{QStringLiteral("chart.png")});
  }

  void failedSaveTellsTheUser() {
    DataPlot chart;
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    ModalAnswerer answerer;
    int boxes = 0;
    QString text;
    // Armed before saving, because the error box blocks inside saveAsPng() until it is answered.
    answerer.arm(answerMessageBoxes(&boxes, &text));
    // The parent folders do not exist and saving is expected not to create them, so the write
    // fails.
    const QString target = QDir(m_env.workDir()).filePath(QStringLiteral("missing/folder/chart"));
    QVERIFY(!chart.saveAsPng(target));
    QCOMPARE(boxes, 1);
    // The message has to name the file actually tried, with the added extension, and not just the
    // name passed in.
    QVERIFY2(text.contains(target + QStringLiteral(".png")), qPrintable(text));
  }
};

QTEST_MAIN(TestDataPlot)
#include "test_data_plot.moc"
