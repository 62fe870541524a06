// The intensity chart: graph, bars and the middle-sample tag, the intensity axis refit for the
// bit count, the threshold line, clearing and closing, and saving as PNG.
#include "axis_tag.h"
#include "qcustomplot_form.h"
#include "test_environment.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QWindow>
#include <qcustomplot.h>

namespace {
template <typename Container>
QVector<QPointF> points(const Container &data) {
  QVector<QPointF> out;
  for (auto it = data->constBegin(); it != data->constEnd(); ++it) out << QPointF(it->key, it->value);
  return out;
}
QVector<double> ramp(int n) {
  QVector<double> data;
  for (int i = 0; i < n; ++i) data << 10.25 * i + 3;
  return data;
}
}  // namespace

class TestIntensityChart : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

  static void showChart(QcustomPlotForm &chart) {
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
  }

 private slots:
  void constructedChart() {
    QcustomPlotForm chart;
    QCustomPlot *plot = chart.plot();
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 100));
    QCOMPARE(plot->yAxis->range(), QCPRange(0, 255));
    QCOMPARE(points(plot->graph(1)->data()), (QVector<QPointF>{{0, 49}, {100, 49}}));
    QCOMPARE(chart.maxIntensityBox()->value(), 255);
    QCOMPARE(chart.thresholdBox()->maximum(), 255);
    QVERIFY(plot->graph(0)->data()->isEmpty());
    // The tag stands at 0 before the first data, and shows that value.
    QCOMPARE(chart.tag()->label()->text(), QStringLiteral("0.00"));
    // A tool window of its owner, not above every window.
    QCOMPARE(chart.windowType(), Qt::Tool);
    QVERIFY(!(chart.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(chart.windowFlags() & Qt::FramelessWindowHint);
  }

  void graphBarsAndTag_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("middle");
    QTest::newRow("nine samples") << 9 << 4;
    QTest::newRow("ten samples") << 10 << 5;
    QTest::newRow("one sample") << 1 << 0;
    QTest::newRow("no samples") << 0 << -1;
  }
  void graphBarsAndTag() {
    QFETCH(int, count);
    QFETCH(int, middle);
    QcustomPlotForm chart;
    showChart(chart);
    chart.onIntensityData(ramp(12), 8, 0);  // earlier data must be replaced, not appended to
    const QVector<double> data = ramp(count);
    chart.onIntensityData(data, 8, 0);

    QVector<QPointF> expected;
    for (int i = 0; i < count; ++i) expected << QPointF(i, data[i]);
    QCOMPARE(points(chart.plot()->graph(0)->data()), expected);
    QCOMPARE(points(chart.bars()->data()), expected);

    const double v = middle >= 0 ? data[middle] : 0.0;
    QCOMPARE(chart.tag()->label()->text(), QString::number(v, 'f', 2));
    QCOMPARE(chart.tag()->tracer()->position->coords(), QPointF(1, v));
    // The bottom axis does not follow the data.
    QCOMPARE(chart.plot()->xAxis->range(), QCPRange(0, 100));
  }

  // The tag's arrow points at the right edge of the axis rectangle at the middle value, and the
  // label stands to its right, in the padding of the right axes.
  void tagStandsAtTheValueOnTheRightEdge() {
    QcustomPlotForm chart;
    chart.resize(643, 313);
    showChart(chart);
    chart.onIntensityData(QVector<double>{10, 20, 128, 40, 50}, 8, 0);
    chart.plot()->replot();
    QCPAxisRect *rect = chart.plot()->axisRect();
    const QPointF tip = chart.tag()->arrow()->end->pixelPosition();
    QCOMPARE(tip.x(), double(rect->left() + rect->width()));
    QCOMPARE(tip.y(), chart.plot()->yAxis->coordToPixel(128));
    QCOMPARE(chart.tag()->arrow()->start->pixelPosition(), tip + QPointF(15, 0));
    QVERIFY(chart.tag()->label()->left->pixelPosition().x() >= tip.x() + 15 - 1);
    QCOMPARE(chart.tag()->label()->text(), QStringLiteral("128.00"));
  }

  // The label of the widest value must end inside the chart: the right axes' padding used to
  // cut "92.00" to "92.0" at the window's edge.
  void tagLabelIsNotCutAtTheChartsEdge_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<double>("value");
    QTest::newRow("8-bit middle") << 8 << 92.0;
    QTest::newRow("8-bit top") << 8 << 255.0;
    QTest::newRow("16-bit top") << 16 << 65535.0;
  }
  void tagLabelIsNotCutAtTheChartsEdge() {
    QFETCH(int, bits);
    QFETCH(double, value);
    QcustomPlotForm chart;
    chart.resize(643, 313);
    showChart(chart);
    chart.onIntensityData(QVector<double>{value, value, value}, bits, 0);
    chart.plot()->replot();
    QCPItemText *label = chart.tag()->label();
    QCOMPARE(label->text(), QString::number(value, 'f', 2));
    const QRectF drawn = QFontMetricsF(label->font()).boundingRect(label->text());
    const double right = label->left->pixelPosition().x() + label->padding().left() + drawn.width() +
                         label->padding().right();
    QVERIFY2(right <= chart.plot()->width(),
             qPrintable(QStringLiteral("label ends at %1, chart is %2 wide").arg(right).arg(chart.plot()->width())));
  }

  void bitCountRefitsTheIntensityAxis_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("top");
    QTest::newRow("8 bits keeps 255") << 8 << 255;
    QTest::newRow("10 bits") << 10 << 1023;
    QTest::newRow("12 bits") << 12 << 4095;
    QTest::newRow("16 bits") << 16 << 65535;
    QTest::newRow("1 bit") << 1 << 1;
    // Outside 1..16 the shift would leave the 16-bit range or give an empty axis.
    QTest::newRow("0 bits") << 0 << 1;
    QTest::newRow("negative") << -3 << 1;
    QTest::newRow("20 bits") << 20 << 65535;
    QTest::newRow("far beyond") << 64 << 65535;
  }
  void bitCountRefitsTheIntensityAxis() {
    QFETCH(int, bits);
    QFETCH(int, top);
    QCOMPARE(intensityAxisTop(bits), top);
    QcustomPlotForm chart;
    showChart(chart);
    chart.onIntensityData(QVector<double>{1, 2, 3}, bits, 0);
    QCOMPARE(chart.bitCount(), bits);
    QCOMPARE(chart.valueMaximum(), top);
    QCOMPARE(chart.plot()->yAxis->range(), QCPRange(0, top));
    QCOMPARE(chart.maxIntensityBox()->maximum(), top);
    QCOMPARE(chart.maxIntensityBox()->value(), top);
    QCOMPARE(chart.thresholdBox()->maximum(), top);
  }

  // With 10- to 16-bit data the threshold must be able to mark any intensity up to the axis top.
  void thresholdReachesTheTopOfWideData() {
    QcustomPlotForm chart;
    showChart(chart);
    chart.onIntensityData(QVector<double>{100, 900, 1000}, 10, 0);
    chart.thresholdBox()->setValue(1023);
    QCOMPARE(chart.thresholdBox()->value(), 1023);
    QCOMPARE(points(chart.plot()->graph(1)->data()), (QVector<QPointF>{{0, 1023}, {100, 1023}}));

    chart.onIntensityData(QVector<double>{40000}, 16, 0);
    chart.thresholdBox()->setValue(65535);
    QCOMPARE(points(chart.plot()->graph(1)->data()), (QVector<QPointF>{{0, 65535}, {100, 65535}}));

    chart.thresholdBox()->setValue(0);  // no threshold: no line
    QVERIFY(chart.plot()->graph(1)->data()->isEmpty());
  }

  void maxIntensityBoxSetsTheAxisTop() {
    QcustomPlotForm chart;
    chart.maxIntensityBox()->setValue(100);
    QCOMPARE(chart.plot()->yAxis->range(), QCPRange(0, 100));
    QCOMPARE(points(chart.plot()->graph(1)->data()), (QVector<QPointF>{{0, 49}, {100, 49}}));
  }

  void scaleMovesTheRightEndOfTheIndexAxis() {
    QcustomPlotForm chart;
    chart.onIntensityScale(200);
    QCOMPARE(chart.xScale(), 200);
    QCOMPARE(chart.plot()->xAxis->range(), QCPRange(0, 200));
    QCOMPARE(chart.plot()->yAxis->range(), QCPRange(0, 255));
    chart.thresholdBox()->setValue(60);
    QCOMPARE(points(chart.plot()->graph(1)->data()), (QVector<QPointF>{{0, 60}, {200, 60}}));
  }

  void hiddenChartDropsData() {
    QcustomPlotForm chart;
    chart.onIntensityData(QVector<double>{5, 6, 7}, 12, 0);
    QVERIFY(chart.plot()->graph(0)->data()->isEmpty());
    QVERIFY(chart.bars()->data()->isEmpty());
    QCOMPARE(chart.bitCount(), 8);
    QCOMPARE(chart.plot()->yAxis->range(), QCPRange(0, 255));
  }

  void clearEmptiesTheLineOnly() {
    QcustomPlotForm chart;
    showChart(chart);
    chart.onIntensityData(QVector<double>{5, 6, 7}, 8, 0);
    chart.findChild<QPushButton *>(QStringLiteral("clearBtn"))->click();
    QVERIFY(chart.plot()->graph(0)->data()->isEmpty());
    QCOMPARE(chart.bars()->dataCount(), 3);
    QCOMPARE(chart.tag()->label()->text(), QStringLiteral("6.00"));
    QCOMPARE(chart.plot()->graph(1)->dataCount(), 2);
  }

  // The owner unticks the chart's action on closeCustomPlot, so every way of closing it must
  // say so, once.
  void everyCloseTellsTheOwner_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("close button") << 0;
    QTest::newRow("window manager") << 1;
    QTest::newRow("close()") << 2;
  }
  void everyCloseTellsTheOwner() {
    QFETCH(int, how);
    QcustomPlotForm chart;
    showChart(chart);
    chart.onIntensityData(QVector<double>{5, 6, 7}, 8, 0);
    QSignalSpy closed(&chart, &QcustomPlotForm::closeCustomPlot);
    if (how == 0) chart.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    if (how == 1) {
      // What the platform delivers when the window manager closes the window.
      QCloseEvent event;
      QGuiApplication::sendEvent(chart.windowHandle(), &event);
    }
    if (how == 2) chart.close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!chart.isVisible());
    QVERIFY(chart.plot()->graph(0)->data()->isEmpty());
  }

  void saveWritesThePlot() {
    QcustomPlotForm chart;
    showChart(chart);
    chart.onIntensityData(ramp(20), 8, 0);
    const QString name = QDir(m_env.workDir()).filePath(QStringLiteral("intensity.PNG"));
    chart.setFileNameProvider([&](QWidget *) { return name; });
    chart.findChild<QPushButton *>(QStringLiteral("saveAsPngBtn"))->click();
    QImage image(name, "PNG");
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), chart.plot()->size());
    QVERIFY(!QFile::exists(name + QStringLiteral(".png")));
  }
};

QTEST_MAIN(TestIntensityChart)
#include "test_intensity_chart.moc"
