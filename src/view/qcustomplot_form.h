#pragma once
// Frameless, stay-on-top chart of the intensities around the tracked angle of the live scan:
// intensity over sample index as a grey line with circles and as green bars, a threshold line
// and a tag on the intensity axis with the intensity of the middle sample.

#include "chart_common.h"

#include <QPointer>
#include <QVector>
#include <QWidget>
#include <qcustomplot.h>

class AxisTag;
class FramelessWindowDrag;
class QSpinBox;
namespace Ui {
class QcustomPlotForm;
}

// Top of the intensity axis for a bit count: 2^bits - 1. Counts outside 1..16 are taken as the
// nearest of them, so the shift never leaves the 16-bit range.
int intensityAxisTop(int bitCount);

class QcustomPlotForm : public QWidget {
  Q_OBJECT
 public:
  explicit QcustomPlotForm(QWidget *parent = nullptr);
  ~QcustomPlotForm() override;

  QCustomPlot *plot() const;
  QCPBars *bars() const { return m_bars; }
  AxisTag *tag() const { return m_tag; }
  QSpinBox *thresholdBox() const;
  QSpinBox *maxIntensityBox() const;
  int bitCount() const { return m_bitCount; }
  int valueMaximum() const { return m_valueMaximum; }
  int xScale() const { return m_xScale; }

  void setFileNameProvider(ChartFileNameProvider provider) { m_fileNameProvider = std::move(provider); }
  // Writes the plot as a PNG image; a failure is shown to the user. Returns whether it was written.
  bool saveAsPng(const QString &fileName);

 signals:
  // The chart was closed, by its close button or by the window manager.
  void closeCustomPlot();

 public slots:
  void onIntensityData(QVector<double> data, int bytesize, int version);
  void onIntensityScale(int scale);
  void clearData();
  void updateGraphName(QString name);
  void replotData();

 private slots:
  void on_clearBtn_clicked();
  void on_pushButton_clicked();
  void on_saveAsPngBtn_clicked();
  void on_MaxIntensity_valueChanged(int arg1);
  void on_IntensityThrd_valueChanged(int arg1);

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  void redrawThreshold();

  Ui::QcustomPlotForm *ui;
  QPointer<QCPBars> m_bars;
  AxisTag *m_tag = nullptr;
  QVector<double> m_keys;
  QVector<double> m_values;
  // Right end of the threshold line and of the sample-index axis.
  int m_xScale = 100;
  FramelessWindowDrag *m_drag = nullptr;
  int m_valueMaximum = 255;
  int m_bitCount = 8;
  ChartFileNameProvider m_fileNameProvider;
};
