/*
 * Paints a plot in dark gradients with light lettering and writes it to disk as an image. A save
 * runs from the name provider through the check for an empty name to the completed suffix and the
 * write, so a cancelled dialog touches no file. Nothing is kept between calls: the functions work
 * on the plot, axis or name handed in.
 */
#include "chart_common.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <qcustomplot.h>

void applyChartBackground(QCustomPlot *plot, int axisRectBottomGrey) {
  // Gradients span 350 pixels from the top, about the charts' usual height.
  QLinearGradient plotGradient(0, 0, 0, 350);
  plotGradient.setColorAt(0, QColor(80, 80, 80));
  plotGradient.setColorAt(1, QColor(50, 50, 50));
  plot->setBackground(plotGradient);
  if (axisRectBottomGrey < 0) return;
  QLinearGradient axisRectGradient(0, 0, 0, 350);
  axisRectGradient.setColorAt(0, QColor(80, 80, 80));
  // With a bottom grey of 30 the shade halfway down, at pixel 175, is 55; below pixel 350 the last
  // colour continues.
  axisRectGradient.setColorAt(1, QColor(axisRectBottomGrey, axisRectBottomGrey, axisRectBottomGrey));
  plot->axisRect()->setBackground(axisRectGradient);
}

void styleChartAxis(QCPAxis *axis, const QString &label) {
  const QPen linePen(QColor(80, 80, 80), 1, Qt::SolidLine);
  axis->setBasePen(linePen);
  axis->setTickPen(linePen);
  axis->setSubTickPen(linePen);
  axis->setTickLabelColor(Qt::white);
  axis->setLabelColor(Qt::white);
  axis->setLabel(label);
}

QString chartPngFileName(const QString &fileName) {
  if (fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) return fileName;
  return fileName + QLatin1String(".png");
}

ChartFileNameProvider defaultChartFileNameProvider(const QString &caption, const QString &filter) {
  // Caption and filter are captured by value because the returned function is called after this
  // one has ended.
  return [caption, filter](QWidget *parent) {
    return QFileDialog::getSaveFileName(parent, caption, QCoreApplication::applicationDirPath(), filter);
  };
}

void saveChartThroughDialog(QCustomPlot *plot, QWidget *parent, const ChartFileNameProvider &provider) {
  // An empty provider counts as a cancel; calling an empty std::function would throw.
  const QString fileName = provider ? provider(parent) : QString();
  if (!fileName.isEmpty()) saveChartAsPng(plot, parent, fileName);
}

bool saveChartAsPng(QCustomPlot *plot, QWidget *parent, const QString &fileName) {
  const QString target = chartPngFileName(fileName);
  // Width and height 0 keep the widget's current size; quality -1 is the writer's default.
  if (plot->savePng(target, 0, 0, 1.0, -1, 96)) return true;
  QMessageBox::warning(parent, QCoreApplication::translate("ChartImage", "保存成图像"),
                       QCoreApplication::translate("ChartImage", "无法保存图像：%1").arg(target));
  return false;
}
