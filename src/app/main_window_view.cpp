// How the main window looks and the windows it opens: background colour, the range and heading
// charts, the intensity chart, the about box, the model view, the web pages and the screenshot
// shortcut.
#include "orvix_main_window.h"

#include "data_plot.h"
#include "orvix_more_information.h"
#include "plot.h"
#include "plot_window.h"
#include "qcustomplot_form.h"
#include "show_user_dlg.h"
#include "screen_widget.h"
#include "ui_OrvixMainWindow.h"
#include "utility.h"
#include "window_links.h"
#include "window_placement.h"

#include <QAction>
#include <QColorDialog>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QToolBar>
#include <QUrl>
#include <qwt_text_label.h>

namespace {
// The colour dialog always opens on the program's own background, whatever was chosen since.
const char kDefaultBackground[] = "#0d2261";

QRect desktopGeometry() { return QGuiApplication::primaryScreen()->virtualGeometry(); }
}  // namespace

void OrvixMainWindow::applyBackgroundColor() {
  const QString colour = backgroundColor;
  ui->centralWidget->setStyleSheet(QStringLiteral("background:%1").arg(colour));
  ui->mainToolBar->setStyleSheet(QStringLiteral("background:%1; border-width: 0px;").arg(colour));
  for (PlotWindow *view : plotWindows) {
    view->layout()->setContentsMargins(0, 0, 0, 0);
    view->plot->setPlotBackground(QBrush(QColor(colour)));
    view->plot->getStatusLabel()->hide();
  }
}

void OrvixMainWindow::applyRadialScale(std::optional<double> endMm) {
  if (!endMm) return;
  for (PlotWindow *view : plotWindows) view->plot->setRadialScaleEnd(*endMm);
}

void OrvixMainWindow::OnClickBackgroundColorMenu() {
  const QColor chosen = QColorDialog::getColor(QColor(QLatin1String(kDefaultBackground)), nullptr, QString());
  if (!chosen.isValid()) return;
  backgroundColor = chosen.name();
  applyBackgroundColor();
  plotWindows[0]->setStyleSheet(QStringLiteral("background:%1").arg(backgroundColor));
  plotWindows[0]->plot->replot();
  plotWindows[0]->repaint();
  update();
}

void OrvixMainWindow::OnActionData_triggered() {
  auto *action = qobject_cast<QAction *>(sender());
  if (!action) return;
  switch (action->data().toInt()) {
    case 1: onShowDataBase(); break;
    case 2: onShowDataGraph(); break;
    case 3: onShowOdometry(); break;
    case 4: onShowIntensity(); break;
    default: break;
  }
}

void OrvixMainWindow::placeChart(QWidget *chart) {
  placeClearOfCharts(chart, placement::besideDesktopEdge(desktopGeometry(), chart->size(), ui->mainToolBar->y(),
                                                         ui->mainToolBar->height()));
}

void OrvixMainWindow::placeClearOfCharts(QWidget *chart, const QPoint &wanted) {
  // The charts have places of their own that overlap: one opened while another is shown goes
  // beside or below it rather than over it.
  QVector<QRect> shown;
  const QWidget *charts[] = {dataPlot, odometryPlot, intensityChart};
  for (const QWidget *other : charts)
    if (other && other != chart && other->isVisible()) shown << other->frameGeometry();
  const QRect place(wanted, chart->frameGeometry().size());
  chart->move(placement::clearOf(placement::availableArea(place), place, shown));
}

void OrvixMainWindow::onShowDataGraph() {
  if (!dataPlot) {
    dataPlot = new DataPlot;
    // Named after the model of the moment; a model chosen later keeps this title.
    dataPlot->onUpdateTitleName(lidar.lidarModel.lidarName);
    connect(this, &OrvixMainWindow::lidarDataSender, dataPlot, &DataPlot::onAddData);
    addSecondaryWindow(dataPlot);
  }
  placeChart(dataPlot);
  dataPlot->show();
}

void OrvixMainWindow::onShowOdometry() {
  if (!odometryAction->isChecked()) {
    if (odometryPlot) {
      odometryPlot->clearData();
      odometryPlot->hide();
    }
    return;
  }
  if (!odometryPlot) {
    odometryPlot = new DataPlot;
    odometryPlot->setWindowTitle(tr("航向图"));
    odometryPlot->onUpdateTitleName(lidar.lidarModel.lidarName);
    connect(this, &OrvixMainWindow::odometryDataSender, odometryPlot, &DataPlot::onAddAngleData);
    // Closed by its own button, the chart is no longer shown: the entry says so, and the next
    // click opens it again.
    connect(odometryPlot, &DataPlot::closedByButton, odometryAction, [this] { odometryAction->setChecked(false); });
    addSecondaryWindow(odometryPlot);
  }
  odometryPlot->clearData();
  placeChart(odometryPlot);
  odometryPlot->show();
}

void OrvixMainWindow::onShowIntensity() {
  if (!intensityAction->isChecked()) {
    intensityChart->close();
    return;
  }
  placeClearOfCharts(intensityChart, placement::besideWindowMiddle(x(), geometry(), intensityChart->size()));
  intensityChart->show();
}

void OrvixMainWindow::onIntensityCloseEvt() { intensityAction->setChecked(false); }

void OrvixMainWindow::showAbout() { QMessageBox::about(this, tr("关于"), Utility::aboutText()); }

void OrvixMainWindow::showConfigurationDialog() {
  const LidarModel model = lidar.lidarModel;
  ShowUserDlg view(model, nullptr);
  view.exec();
}

void OrvixMainWindow::openSdkSourcePage() {
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(sdkSourceArchiveAddress())));
}

void OrvixMainWindow::openLinkUrl() {
  auto *action = qobject_cast<QAction *>(sender());
  if (!action) return;
  QDesktopServices::openUrl(QUrl(action->objectName(), QUrl::TolerantMode));
}

void OrvixMainWindow::onShutCutEvent() {
  if (!screenWidget) {
    screenWidget = new ScreenWidget;
    addSecondaryWindow(screenWidget);
  }
  screenWidget->showMaximized();
}
