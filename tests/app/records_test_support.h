#pragma once
// Helpers of the main window's recording and playback tests: answers for the file, question,
// item and number dialogs, and recordings written through the records library.

#include "modal_answerer.h"
#include "scan_recorder.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>

#include <functional>

namespace records_test {

// Answers a file dialog with 'path' (empty: cancels it), a message box with 'button' when it has
// one (else its default), an item dialog by cancelling and a number dialog with 'number'. Other
// modal widgets (the busy box) are left alone.
inline ModalAnswerer::Answer answerWith(const QString &path, QMessageBox::StandardButton button = QMessageBox::Yes,
                                        int number = -1) {
  return [=](QWidget *modal) {
    if (auto *files = qobject_cast<QFileDialog *>(modal)) {
      if (path.isEmpty()) {
        files->reject();
      } else {
        // Typed, as a person would: the dialog takes absolute paths and paths in folders it
        // cannot show alike.
        if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) name->setText(path);
        // Queued: accepting may ask about replacing a file, which the next poll must answer.
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
      }
    } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      if (QAbstractButton *chosen = box->button(button)) chosen->click();
      else ModalAnswerer::accept(box);
    } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
      if (number >= 0) {
        input->setIntValue(number);
        input->accept();
      } else {
        input->reject();
      }
    }
  };
}

// A recording of the given scans, written as the recorder writes live scans.
inline bool writeRecording(const QString &path, const QVector<LaserScan> &scans) {
  QFile file;
  ScanRecorder recorder(file);
  DataHeader header;
  if (recorder.start(path, header, 0, QDateTime::currentDateTime()) != ScanRecorder::Start::Started) return false;
  for (const LaserScan &scan : scans) recorder.append(scan);
  return recorder.stop();
}

// n points over a half turn at rangeM, the stamp telling the scans apart.
inline LaserScan halfTurn(int n, float rangeM, uint64_t stamp) {
  LaserScan scan;
  scan.stamp = stamp;
  for (int i = 0; i < n; ++i) scan.points.push_back({float(i * 3.14159265 / n), rangeM, float(i)});
  scan.pointCount = n;
  scan.config.angleIncrement = float(3.14159265 / n);
  scan.config.scanTime = 0.1f;
  scan.scanFrequency = 10.0;
  return scan;
}

}  // namespace records_test
