#pragma once
// Answers modal dialogs in tests so that nothing waits for a person: while armed, it polls for
// the active modal widget and hands it to the answer function (the default accepts a QDialog or
// presses a message box's default button). Each answered widget is remembered, with its text.
// A message box or file dialog still open long after its answer (an answer that did not take) is
// closed and remembered as such, so that a test fails on it instead of waiting for ever.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

class ModalAnswerer : public QObject {
  Q_OBJECT
 public:
  using Answer = std::function<void(QWidget *modal)>;

  explicit ModalAnswerer(QObject *parent = nullptr);
  // Answers every modal widget that appears with 'answer' (default: accept).
  void arm(Answer answer = Answer());
  void disarm();

  int answeredCount() const { return m_texts.size(); }
  // Window title and, for message boxes, the text, of each answered widget in order.
  const QStringList &answeredTexts() const { return m_texts; }

  // How long a modal widget may stay open after its answer.
  static constexpr int kStuckMs = 15000;
  static void accept(QWidget *modal);
  static void reject(QWidget *modal);

 private:
  void poll();

  QTimer m_timer;
  Answer m_answer;
  QStringList m_texts;
  QPointer<QWidget> m_last;
  QElapsedTimer m_answeredAt;
};
