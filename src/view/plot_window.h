#pragma once
// The container the main window keeps per module: one view that fills it, whose labels are laid
// out again on every resize.

#include <QWidget>

class Plot;
class QGridLayout;

class PlotWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PlotWindow(QWidget *parent = nullptr);
  ~PlotWindow() override;

  // The main window calls this together with Plot::updateMeanAndDev(0, 0, 0, 0, 0, visible).
  void setMeanAndStdvVisible(bool visible) { m_statisticsVisible = visible; }
  bool meanAndStdvVisible() const { return m_statisticsVisible; }

  // Large enough for the longest scan a device delivers (the main window drops longer ones).
  static constexpr int kScanCapacity = 7200;

  Plot *plot = nullptr;

 signals:
  void modeChanged(int mode);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  QGridLayout *m_layout = nullptr;
  bool m_statisticsVisible = false;
};
