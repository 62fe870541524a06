/*
 * Shows a status line over a progress bar that either runs as a busy indicator or displays a
 * value. showBusy() resets text and bar through the two setters before it decides whether the
 * window must be shown again. A language change puts the translated default texts back.
 */
#include "orvix_scan_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

OrvixScanDialog::OrvixScanDialog(QWidget *parent) : QDialog(parent) {
  setupUi();
  QMetaObject::connectSlotsByName(this);
  setObjectName(QStringLiteral("Connecting"));
  // Comes after setupUi(), whose retranslateUi() sets another title.
  setWindowTitle(QStringLiteral("Connecting"));
  // This replaces the whole flag set, so Qt::Dialog is repeated to keep the box a separate window.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setStyleSheet(QStringLiteral("background:white; color:rgb(0,0,0)"));
}

void OrvixScanDialog::setupUi() {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("OrvixScanDialog"));
  resize(345, 76);
  m_gridLayout = new QGridLayout(this);
  m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
  m_verticalLayout = new QVBoxLayout();
  m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("label"));
  m_label->setAlignment(Qt::AlignCenter);
  m_verticalLayout->addWidget(m_label);
  m_progressBar = new QProgressBar(this);
  m_progressBar->setObjectName(QStringLiteral("progressBar"));
  m_progressBar->setMaximum(0);
  m_progressBar->setValue(-1);
  m_verticalLayout->addWidget(m_progressBar);
  m_gridLayout->addLayout(m_verticalLayout, 0, 0, 1, 1);
  retranslateUi();
}

void OrvixScanDialog::retranslateUi() {
  setWindowTitle(tr("Dialog"));
  m_label->setText(tr("正在连接雷达 ......"));
}

void OrvixScanDialog::setText(const QString &text) { m_label->setText(text); }

void OrvixScanDialog::setProgress(int maximum, int value) {
  // The maximum goes first because QProgressBar ignores a value outside its range: going from
  // maximum 10 to (100, 50), the 50 would otherwise be dropped.
  m_progressBar->setMaximum(maximum);
  m_progressBar->setValue(value);
}

void OrvixScanDialog::showBusy(const QString &text, bool modal) {
  setText(text);
  setProgress(0, -1);
  // A hidden box passes both checks and is simply shown with the requested modality.
  if (isVisible() && isModal() == modal) return;
  if (isVisible()) hide();
  setModal(modal);
  show();
}

void OrvixScanDialog::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslateUi();
}

void OrvixScanDialog::keyPressEvent(QKeyEvent *event) {
  // Returning before the base handler is what blocks Escape; other keys keep QDialog's handling.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
