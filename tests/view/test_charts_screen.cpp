// What a person sees: the range chart, the intensity chart and the frequency gauge as real
// windows on the X server, saved under build/screenshots. Chinese texts need a CJK font; the
// program asks for "Microsoft YaHei", which this machine substitutes with WenQuanYi Micro Hei.
#include "data_plot.h"
#include "mouse_events.h"
#include "qcustomplot_form.h"
#include "round_progress_bar.h"
#include "screenshot.h"
#include "test_environment.h"

#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QTest>
#include <QWindow>
#include <QtMath>

class TestChartsScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

  static void saveScreen(QWidget *window, const QString &name) {
    const QImage image = screenshot::grabScreen(window);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), window->frameGeometry().size());
    QVERIFY(!screenshot::save(image, name).isEmpty());
  }

 private slots:
  void initTestCase() {
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
  }

  void rangeChart() {
    DataPlot chart;
    chart.onUpdateTitleName(QStringLiteral("RV7"));
    chart.move(40, 40);
    chart.show();
    // Two minutes of a range near 1500 mm with a slow drift and some noise.
    const double start = QDateTime(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch() / 1000.0;
    for (int i = 0; i < 1200; ++i)
      chart.onAddData(start + i * 0.1, 1500 + 8 * std::sin(i / 90.0) + ((i * 7919) % 13 - 6) * 0.7);
    saveScreen(&chart, QStringLiteral("range_chart"));
  }

  // Xvfb runs no window manager, so the system move is refused and the chart must follow the
  // mouse itself; the X server must then show it at the new place.
  void dragMovesTheWindowWithoutAWindowManager() {
    DataPlot chart;
    chart.move(300, 300);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QWidget *label = chart.findChild<QWidget *>(QStringLiteral("MeanLabel"));
    const QPoint start = chart.pos();
    const QPoint gripGlobal = label->mapToGlobal(QPoint(10, 5));
    pressAt(label, QPoint(10, 5));
    dragToGlobal(&chart, gripGlobal + QPoint(120, -60));
    releaseAt(&chart, chart.mapFromGlobal(gripGlobal + QPoint(120, -60)));
    QCOMPARE(chart.pos(), start + QPoint(120, -60));
    QTRY_COMPARE(chart.windowHandle()->framePosition(), start + QPoint(120, -60));
  }

  void intensityChart() {
    QcustomPlotForm chart;
    chart.move(40, 400);
    chart.show();
    QVector<double> track;
    for (int i = 0; i < 101; ++i) track << 120 + 90 * std::exp(-qPow((i - 50) / 14.0, 2)) + (i % 7) * 3;
    chart.onIntensityData(track, 8, 0);
    saveScreen(&chart, QStringLiteral("intensity_chart"));
  }

  void frequencyGauge() {
    QWidget owner;
    owner.resize(900, 600);
    QRoundProgressBar gauge(&owner);
    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::AlternateBase, Qt::black);
    palette.setBrush(QPalette::Text, Qt::blue);
    gauge.setPalette(palette);
    gauge.setFormat(QStringLiteral("%v"));
    gauge.setGradientStops({{0, Qt::green}, {0.5, Qt::yellow}, {1, Qt::red}});
    gauge.setStartAngle(-90);
    gauge.setFixedSize(200, 200);
    gauge.setMaximum(20);
    gauge.setLimitMaximum(18);
    gauge.setValue(12.5);
    gauge.move(720, 400);
    saveScreen(&gauge, QStringLiteral("frequency_gauge"));
  }
};

QTEST_MAIN(TestChartsScreen)
#include "test_charts_screen.moc"
