/*
 * Collects stamped values into graph 0 and, for ranges, their running mean into graph 1, and shows
 * the figures in a label. The add slots drop a value while the window is hidden; otherwise they
 * hand it to the matching update slot, which stores and trims, and then rescale and queue a
 * redraw. A caller that uses an update slot directly has to call replotData itself. Sum and count
 * outlive trimming and return to zero in clearData.
 */
#include "data_plot.h"

#include "frameless_window.h"
#include "ui_data_plot.h"

#include <qcustomplot.h>

DataPlot::DataPlot(QWidget *parent) : QWidget(parent), ui(new Ui::DataPlot) {
  ui->setupUi(this);
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(Qt::FramelessWindowHint);
  setMouseTracking(true);
  m_drag = new FramelessWindowDrag(this, 4);
  m_fileNameProvider = defaultChartFileNameProvider(tr("保存成图像"), tr("PNG image (*.png)"));

  QCustomPlot *plot = ui->plot;
  applyChartBackground(plot, 30);
  styleChartAxis(plot->xAxis, tr("时间"));
  styleChartAxis(plot->yAxis, tr("距离"));
  plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iMultiSelect | QCP::iSelectPlottables);

  // The order of the two addGraph calls matters: the other methods reach the graphs by index, 0
  // for the values and 1 for the mean.
  plot->addGraph();
  plot->graph(0)->rescaleAxes();
  QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
  ticker->setDateTimeFormat(QStringLiteral("MM-dd HH:mm:ss:zzz\nyyyy"));
  ticker->setTickCount(2);
  plot->xAxis->setTicker(ticker);
  plot->graph(0)->setPen(QPen(QColor(100, 180, 75)));
  plot->graph(0)->setName(tr("range"));

  plot->addGraph();
  plot->graph(1)->rescaleAxes();
  plot->graph(1)->setPen(QPen(Qt::green));
  plot->graph(1)->setName(tr("mean"));

  plot->legend->setVisible(true);
  clearData();
}

DataPlot::~DataPlot() { delete ui; }

QCustomPlot *DataPlot::plot() const { return ui->plot; }
QLabel *DataPlot::meanLabel() const { return ui->MeanLabel; }

void DataPlot::setHistoryLimit(int points) {
  // At least one point must stay: trimHistory reads the point at index size minus limit, which
  // with a limit of 0 would lie past the end.
  m_historyLimit = qMax(1, points);
  trimHistory();
}

void DataPlot::onUpdateTitleName(QString name) {
  if (!m_titleItem) m_titleItem = new QCPItemText(ui->plot);
  m_titleItem->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // Set before the coordinates, so that (0.5, 0) is read as the middle of the axis rectangle's top
  // edge.
  m_titleItem->position->setType(QCPItemPosition::ptAxisRectRatio);
  m_titleItem->position->setCoords(0.5, 0);
  m_titleItem->setFont(QFont(font().family(), 12));
  m_titleItem->setTextAlignment(Qt::AlignLeft);
  m_titleItem->setText(name);
  m_titleItem->setBrush(Qt::NoBrush);
  m_titleItem->setColor(Qt::white);
}

void DataPlot::onAddData(double stamp, double range) {
  if (!isVisible()) return;
  onUpdateData(stamp, range);
  replotData();
}

void DataPlot::onUpdateData(double stamp, double range) {
  // The first range after a clear is both extremes; fixed start values would leave one of them
  // wrong for ranges outside 0..100000 or in another unit.
  if (m_rangeCount == 0) {
    m_minimum = m_maximum = range;
  } else {
    if (range > m_maximum) m_maximum = range;
    if (range < m_minimum) m_minimum = range;
  }
  m_sum += range;
  ++m_rangeCount;
  ui->plot->graph(0)->addData(stamp, range);
  showTimeAxisLabels(true);
  // Ranges 100, 200 and 600 give means 100, 150 and 300; graph 1 keeps each one as it stood at its
  // stamp.
  const double mean = m_sum / double(m_rangeCount);
  ui->MeanLabel->setText(tr("最小: %1 最大: %2 均值: %3")
                             .arg(m_minimum, 0, 'g', 6)
                             .arg(m_maximum, 0, 'g', 6)
                             .arg(mean, 0, 'g', 6));
  ui->plot->graph(1)->addData(stamp, mean);
  trimHistory();
}

void DataPlot::onAddAngleData(double stamp, double angle) {
  if (!isVisible()) return;
  onUpdateAngleData(stamp, angle);
  replotData();
}

void DataPlot::onUpdateAngleData(double stamp, double angle) {
  QCPGraph *graph = ui->plot->graph(0);
  // Compared on every angle, so a name given through updateGraphName lasts until the next angle
  // arrives.
  if (graph->name() != tr("angle")) graph->setName(tr("angle"));
  if (ui->plot->yAxis->label() != tr("角度")) ui->plot->yAxis->setLabel(tr("角度"));
  const double degrees = angle * 180.0 / 3.141592653589793;
  graph->addData(stamp, degrees);
  showTimeAxisLabels(true);
  ui->MeanLabel->setText(tr("航向角度: %1").arg(degrees, 0, 'g', 6));
  trimHistory();
}

void DataPlot::trimHistory() {
  for (int i = 0; i < 2; ++i) {
    QSharedPointer<QCPGraphDataContainer> data = ui->plot->graph(i)->data();
    // With a limit of 200000 and 200003 points the excess is 3: the point at index 3 is the oldest
    // to keep, and those with a smaller stamp go. Points sharing its stamp stay, so equal stamps
    // can leave a few more than the limit.
    const int excess = data->size() - m_historyLimit;
    // The container is sorted by stamp and drops its front without moving the rest.
    if (excess > 0) data->removeBefore(data->at(excess)->key);
  }
}

void DataPlot::clearData() {
  ui->plot->graph(0)->data()->clear();
  ui->plot->graph(1)->data()->clear();
  m_maximum = 0;
  m_minimum = 0;
  m_sum = 0;
  // A count of zero makes onUpdateData take the next range as both extremes, whatever the two
  // fields hold.
  m_rangeCount = 0;
  showTimeAxisLabels(false);
  ui->plot->replot(QCustomPlot::rpRefreshHint);
}

void DataPlot::showTimeAxisLabels(bool shown) {
  // Without a sample the time axis spans its default range, the first seconds of 1970: no time
  // is shown until there is one to show.
  if (ui->plot->xAxis->tickLabels() != shown) ui->plot->xAxis->setTickLabels(shown);
}

void DataPlot::updateGraphName(QString name) { ui->plot->graph(0)->setName(name); }

void DataPlot::replotData() {
  // Replaces a view the user has dragged or zoomed to, so the axes follow graph 0 again with each
  // new value.
  ui->plot->graph(0)->rescaleAxes();
  // Queued, so that a burst of values before the event loop runs again is drawn once.
  ui->plot->replot(QCustomPlot::rpQueuedReplot);
}

void DataPlot::on_clearBtn_clicked() { clearData(); }

void DataPlot::on_pushButton_clicked() {
  clearData();
  close();
  // Emitted after close(), and from nowhere else, so closing the window in another way does not
  // raise it.
  emit closedByButton();
}

void DataPlot::on_saveAsPngBtn_clicked() { saveChartThroughDialog(ui->plot, this, m_fileNameProvider); }

bool DataPlot::saveAsPng(const QString &fileName) { return saveChartAsPng(ui->plot, this, fileName); }
