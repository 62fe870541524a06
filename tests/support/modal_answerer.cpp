/*
 * A 20 ms timer looks for the active modal widget, notes its text and passes it to the armed
 * answer. The timer also fires inside a dialog's own event loop, so it can answer while the caller
 * is blocked in exec(). m_last and m_answeredAt tell a dialog already answered from a new one.
 */
#include "modal_answerer.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

ModalAnswerer::ModalAnswerer(QObject *parent) : QObject(parent) {
  m_timer.setInterval(20);
  connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
}

void ModalAnswerer::arm(Answer answer) {
  m_answer = answer ? std::move(answer) : Answer(&ModalAnswerer::accept);
  m_timer.start();
}

void ModalAnswerer::disarm() { m_timer.stop(); }

void ModalAnswerer::accept(QWidget *modal) {
  if (auto *box = qobject_cast<QMessageBox *>(modal)) {
    // A click, unlike accept(), leaves the caller a clicked button to read.
    if (QAbstractButton *button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0)) {
      button->click();
      return;
    }
  }
  if (auto *dialog = qobject_cast<QDialog *>(modal)) dialog->accept();
  else modal->close();
}

void ModalAnswerer::reject(QWidget *modal) {
  if (auto *dialog = qobject_cast<QDialog *>(modal)) dialog->reject();
  else modal->close();
}

void ModalAnswerer::poll() {
  QWidget *modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  QString text = modal->windowTitle();
  if (auto *box = qobject_cast<QMessageBox *>(modal)) text += QLatin1Char('\n') + box->text();
  // m_last turns null when its widget is destroyed, so a new dialog at the same address still
  // counts as new.
  if (modal == m_last) {
    // Only the boxes and file dialogs: other modal widgets (a busy box) may rightly stay open.
    const bool answerable = qobject_cast<QMessageBox *>(modal) || qobject_cast<QFileDialog *>(modal);
    if (!answerable || m_answeredAt.elapsed() < kStuckMs) return;
    m_texts << text + QStringLiteral(" (still open after its answer: closed)");
    m_last = nullptr;
    reject(modal);
    return;
  }
  m_last = modal;
  m_answeredAt.start();
  m_texts << text;
  m_answer(modal);
}
