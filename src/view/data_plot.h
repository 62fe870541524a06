#pragma once
// Frameless chart window of one measured quantity over time: the range at the tracked angle with
// its running mean (graphs "range" and "mean") and a label with minimum, maximum and mean, or, in
// the heading variant, an angle in degrees. Stamps are seconds since 1970-01-01 UTC; ranges are in
// the caller's unit (the main window passes millimetres), headings arrive in radians.

#include "chart_common.h"

#include <QPoint>
#include <QWidget>

class FramelessWindowDrag;
class QCPItemText;
class QCustomPlot;
class QLabel;
namespace Ui {
class DataPlot;
}

class DataPlot : public QWidget {
  Q_OBJECT
 public:
  // Newest points a graph keeps: hours of tracking at the scan rates of our lidars (five and a
  // half hours at 10 values per second) while a rescale and a replot stay cheap.
  static constexpr int kDefaultHistoryLimit = 200000;

  explicit DataPlot(QWidget *parent = nullptr);
  ~DataPlot() override;

  // Statistics of every range since the last clear, including those the history has dropped.
  double minimum() const { return m_minimum; }
  double maximum() const { return m_maximum; }
  double sum() const { return m_sum; }
  qint64 rangeCount() const { return m_rangeCount; }

  QCustomPlot *plot() const;
  QLabel *meanLabel() const;

  int historyLimit() const { return m_historyLimit; }
  void setHistoryLimit(int points);

  void setFileNameProvider(ChartFileNameProvider provider) { m_fileNameProvider = std::move(provider); }
  // Writes the plot as a PNG image; a failure is shown to the user. Returns whether it was written.
  bool saveAsPng(const QString &fileName);

 public slots:
  void onUpdateTitleName(QString name);
  void onAddData(double stamp, double range);
  void onUpdateData(double stamp, double range);
  void onAddAngleData(double stamp, double angle);
  void onUpdateAngleData(double stamp, double angle);
  void clearData();
  void updateGraphName(QString name);
  void replotData();

 signals:
  // Its own close button closed it, so that an owner that ticks a menu entry for it can untick it.
  void closedByButton();

 private slots:
  void on_clearBtn_clicked();
  void on_pushButton_clicked();
  void on_saveAsPngBtn_clicked();

 private:
  void trimHistory();
  void showTimeAxisLabels(bool shown);

  Ui::DataPlot *ui;
  FramelessWindowDrag *m_drag;
  double m_maximum = 0;
  double m_minimum = 0;
  double m_sum = 0;
  // Ranges since the last clear; the mean divides by this, not by the points the graph still holds.
  qint64 m_rangeCount = 0;
  QCPItemText *m_titleItem = nullptr;
  int m_historyLimit = kDefaultHistoryLimit;
  ChartFileNameProvider m_fileNameProvider;
};
