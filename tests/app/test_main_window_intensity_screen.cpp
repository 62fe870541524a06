// The intensity chart as a person sees it beside the main window under Xvfb, fed live by the
// generic serial emulator at a tracked angle: the line, the bars and the tag of the middle sample.
#include "acquisition_test_main.h"
#include "axis_tag.h"
#include "intensity_track_rig.h"
#include "orvix_settings.h"
#include "screenshot.h"
#include "test_environment.h"

#include <QTest>

class TestMainWindowIntensityScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void liveChartAtTheTrackedAngle() {
    OrvixSettings::instance()->clear();
    gsemu::Emulator emulator;
    const std::string link = (m_env.workDir() + "/ttyGeneric").toStdString();
    QVERIFY(emulator.start(intensity_rig::emulatorOptions(link)));
    OrvixMainWindow window;
    // Between samples 250 (179.98°) and 251 (180.70°) of the 500: the chart shows samples 201 ..
    // 300 (the arc's 199 .. 302 less two at each end), the panel's 240 in the middle.
    QVERIFY2(intensity_rig::startWithChart(window, emulator, link, 180.36), window.lidarRef().DescribeError().c_str());
    // Stopped before the grab; the offline re-send shows the last scan again, so the chart and
    // the view keep showing one scan.
    window.on_actionConnect_triggered(false);
    QCoreApplication::processEvents();
    const QString failure = intensity_rig::checkChartShowsSamplesFrom(window, 201);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QcustomPlotForm *chart = window.intensityChartWindow();
    chart->raise();
    const QImage shot = screenshot::grabScreen(chart);
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("intensity_chart_live")).isEmpty());

    // The tag names the middle sample.
    const QVector<double> values = intensity_rig::chartValues(chart);
    QCOMPARE(chart->tag()->label()->text(), QString::number(values[intensity_rig::kHalfWindow], 'f', 2));
    // The green bars stand in the plot: their translucent fill over the grey background leaves
    // pixels far greener than grey.
    const QRect plotArea = chart->plot()->axisRect()->rect();
    int green = 0;
    for (int y = plotArea.top(); y < plotArea.bottom(); ++y)
      for (int x = plotArea.left(); x < plotArea.right(); ++x) {
        const QColor c = shot.pixelColor(chart->plot()->mapTo(chart, QPoint(x, y)));
        if (c.green() > c.red() + 40 && c.green() > c.blue() + 20) ++green;
      }
    QVERIFY2(green > plotArea.width() * plotArea.height() / 20, qPrintable(QString::number(green)));
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowIntensityScreen)
#include "test_main_window_intensity_screen.moc"
