#pragma once
// One toast: a small frameless window with an icon, a bold title, a one-line body and a close
// button. It fades in, stays for its display time, fades out and then reports disappeared();
// NotifyManager places, stacks and deletes toasts.

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

class Notify : public QWidget {
  Q_OBJECT
 public:
  // displayTimeMs: how long the toast stays fully visible between its fade-in and fade-out.
  explicit Notify(int displayTimeMs, QWidget *parent = nullptr);

  // The setters only store; fadeIn() puts the values on screen.
  void setIcon(const QString &icon);
  void setTitle(const QString &title);
  void setBody(const QString &body);
  void setUrl(const QString &url);
  void setId(int id);

  QString icon() const { return m_icon; }
  QString title() const { return m_title; }
  QString body() const { return m_body; }
  QString url() const { return m_url; }
  int id() const { return m_id; }

  // Shows the toast and fades it in over 200 ms; the fade-out starts displayTimeMs later.
  void fadeIn();
  // Fades out over 200 ms from the current opacity, hides and emits disappeared().
  void fadeOut();

 signals:
  void disappeared();

 protected:
  // Left button: opens the url (if any) and starts the fade-out. Presses on the labels arrive
  // here; the close button keeps its own.
  void mousePressEvent(QMouseEvent *event) override;

 private:
  int m_displayTimeMs;
  QString m_icon;
  QString m_title;
  QString m_body;
  QString m_url;
  int m_id = -1;

  QLabel *m_background;
  QLabel *m_iconLabel;
  QLabel *m_titleLabel;
  QLabel *m_bodyLabel;
  QPushButton *m_closeBtn;
};
