#include "qcustomplot_form.h"

#include "axis_tag.h"
#include "frameless_window.h"
#include "ui_qcustomplot_form.h"

#include <QCloseEvent>
#include <qcustomplot.h>

int intensityAxisTop(int bitCount) {
  const int bits = qBound(1, bitCount, 16);
  return 65535 >> (16 - bits);
}

QcustomPlotForm::QcustomPlotForm(QWidget *parent) : QWidget(parent), ui(new Ui::QcustomPlotForm) {
  ui->setupUi(this);
  // A tool window: it stays above the window that owns it (its parent), and only above that one,
  // not above the results browser or other programs.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setMouseTracking(true);
  m_fileNameProvider = defaultChartFileNameProvider(tr("保存成图像"), tr("PNG image (*.png)"));

  QCustomPlot *plot = ui->plotwidget;
  applyChartBackground(plot, -1);
  m_drag = new FramelessWindowDrag(this, 4);

  styleChartAxis(plot->xAxis, tr("点数"));
  styleChartAxis(plot->yAxis, tr("光强"));
  for (QCPAxis *axis : {plot->xAxis, plot->yAxis}) {
    axis->grid()->setPen(QPen(QColor(140, 140, 140), 1, Qt::DotLine));
    axis->grid()->setSubGridPen(QPen(QColor(80, 80, 80), 1, Qt::DotLine));
    axis->grid()->setSubGridVisible(true);
    axis->grid()->setZeroLinePen(Qt::NoPen);
    axis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
  }

  plot->axisRect()->addAxis(QCPAxis::atRight);

  QCPGraph *intensities = plot->addGraph(plot->xAxis, plot->yAxis);
  intensities->rescaleAxes();
  intensities->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 1.5), QBrush(Qt::white), 9));
  intensities->setPen(QPen(QColor(120, 120, 120), 2));

  plot->addLayer(QStringLiteral("abovemain"), plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
  plot->addLayer(QStringLiteral("belowmain"), plot->layer(QStringLiteral("main")), QCustomPlot::limBelow);
  intensities->setLayer(QStringLiteral("abovemain"));
  plot->xAxis->grid()->setLayer(QStringLiteral("belowmain"));
  plot->yAxis->grid()->setLayer(QStringLiteral("belowmain"));

  m_bars = new QCPBars(plot->xAxis, plot->yAxis);
  m_bars->setPen(Qt::NoPen);
  m_bars->setBrush(QColor(10, 140, 70, 160));
  m_bars->setWidth(0.4);  // key units: sample indexes are 1 apart

  m_tag = new AxisTag(intensities->valueAxis());
  m_tag->setPen(QPen(QColor(250, 120, 0)));
  // Before the first data the tag stands at 0 and says so; the plotting library's own default
  // text would show the English word "text" in either language.
  m_tag->setText(QString::number(0.0, 'f', 2));
  // The padding of the right axes leaves the room where the value tag stands: 30 pixels at least,
  // and enough for the widest value it can show (16-bit data, two decimals), which 30 would cut.
  const int tagRoomPx = qMax(30, m_tag->reachFor(QString::number(65535.0, 'f', 2)));
  plot->axisRect()->axis(QCPAxis::atRight, 0)->setPadding(tagRoomPx);
  plot->axisRect()->axis(QCPAxis::atRight, 1)->setPadding(tagRoomPx);
  intensities->setName(tr("光强"));

  QCPGraph *threshold = plot->addGraph();
  threshold->rescaleAxes();
  threshold->setPen(QPen(Qt::red));
  threshold->setName(tr("mean"));
  threshold->setLineStyle(QCPGraph::lsLine);

  m_xScale = 100;
  plot->rescaleAxes();
  m_valueMaximum = 255;
  m_bitCount = 8;
  ui->MaxIntensity->setMaximum(255);
  plot->yAxis->setRange(0, 255);
  plot->xAxis->setRange(0, m_xScale);
  ui->MaxIntensity->setValue(255);  // runs on_MaxIntensity_valueChanged
  ui->IntensityThrd->setMaximum(255);
  redrawThreshold();
  clearData();
}

QcustomPlotForm::~QcustomPlotForm() { delete ui; }

QCustomPlot *QcustomPlotForm::plot() const { return ui->plotwidget; }
QSpinBox *QcustomPlotForm::thresholdBox() const { return ui->IntensityThrd; }
QSpinBox *QcustomPlotForm::maxIntensityBox() const { return ui->MaxIntensity; }

void QcustomPlotForm::onIntensityData(QVector<double> data, int bytesize, int version) {
  Q_UNUSED(version)
  if (!isVisible()) return;
  QCustomPlot *plot = ui->plotwidget;
  if (bytesize != m_bitCount) {
    plot->rescaleAxes();
    const int top = intensityAxisTop(bytesize);
    plot->yAxis->setRange(0, top);
    m_valueMaximum = top;
    ui->MaxIntensity->setMaximum(top);
    ui->MaxIntensity->setValue(top);
    // The threshold follows the axis top, so that it can mark any intensity of 10- to 16-bit data.
    ui->IntensityThrd->setMaximum(top);
    m_bitCount = bytesize;
  }
  const int n = data.size();
  m_keys.resize(n);
  for (int i = 0; i < n; ++i) m_keys[i] = i;
  m_values = data;
  plot->graph(0)->setData(m_keys, m_values, true);
  m_bars->setData(m_keys, m_values, true);

  const double middle = n > 0 ? data[n / 2] : 0.0;
  m_tag->updatePosition(middle);
  m_tag->setText(QString::number(middle, 'f', 2));
  plot->replot(QCustomPlot::rpQueuedReplot);
}

void QcustomPlotForm::on_MaxIntensity_valueChanged(int arg1) {
  ui->plotwidget->rescaleAxes();
  ui->plotwidget->yAxis->setRange(0, arg1);
  on_IntensityThrd_valueChanged(ui->IntensityThrd->value());
}

void QcustomPlotForm::on_IntensityThrd_valueChanged(int) {
  redrawThreshold();
  ui->plotwidget->replot(QCustomPlot::rpRefreshHint);
}

void QcustomPlotForm::redrawThreshold() {
  QCPGraph *threshold = ui->plotwidget->graph(1);
  threshold->data()->clear();
  const int value = ui->IntensityThrd->value();
  if (value > 0) {
    threshold->addData(0, value);
    threshold->addData(m_xScale, value);
  }
}

void QcustomPlotForm::onIntensityScale(int scale) {
  if (scale == m_xScale) return;
  ui->plotwidget->rescaleAxes();
  m_xScale = scale;
  ui->plotwidget->xAxis->setRange(0, scale);
  ui->plotwidget->yAxis->setRange(0, m_valueMaximum);
}

void QcustomPlotForm::clearData() {
  m_keys.clear();
  m_values.clear();
  ui->plotwidget->graph(0)->data()->clear();
  ui->plotwidget->replot(QCustomPlot::rpRefreshHint);
}

void QcustomPlotForm::updateGraphName(QString name) { ui->plotwidget->graph(0)->setName(name); }

void QcustomPlotForm::replotData() { ui->plotwidget->replot(QCustomPlot::rpQueuedReplot); }

void QcustomPlotForm::on_clearBtn_clicked() { clearData(); }

// Closing goes through closeEvent, which clears and tells the owner, whoever closed the window.
void QcustomPlotForm::on_pushButton_clicked() { close(); }

void QcustomPlotForm::closeEvent(QCloseEvent *event) {
  clearData();
  event->accept();
  emit closeCustomPlot();
}

void QcustomPlotForm::on_saveAsPngBtn_clicked() { saveChartThroughDialog(ui->plotwidget, this, m_fileNameProvider); }

bool QcustomPlotForm::saveAsPng(const QString &fileName) { return saveChartAsPng(ui->plotwidget, this, fileName); }
