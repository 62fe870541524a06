// The window's side of the accuracy test and of the mean and deviation of the tracked range, as
// far as the acquisition and the scan handler rely on them.
#include "orvix_main_window.h"

#include "plot.h"
#include "plot_window.h"

#include <qwt_text_label.h>

void OrvixMainWindow::showAccuracyOffline() {
  QwtTextLabel *status = plotWindows[0]->plot->getStatusLabel();
  status->setText(tr("离线"));
  status->setStyleSheet(QStringLiteral("background: #ff0000;border:none;color:rgb(0,0,0)"));
  status->show();
  accuracyPassCount = 0;
  accuracyFailCount = 0;
  accuracyRunCount = 0;
  accuracyMeans.clear();
  accuracyLastVerdict = false;
  accuracyVerdictShown = true;
}

void OrvixMainWindow::evaluateAccuracy() {}

void OrvixMainWindow::calculateMeanAndStdv(double) {}
