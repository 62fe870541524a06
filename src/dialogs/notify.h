#pragma once
// One toast: a small frameless window with an icon, a bold title, a one-line body and a close
// button. It fades in, stays for its display time, fades out and then reports disappeared();
// NotifyManager places, stacks and deletes toasts. A toast given whole texts shows its title and
// body on as many lines as they need instead, and is as high as they make it.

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
  // Title and body whole: wrapped at the toast's width (between words where there are any,
  // anywhere in a long name), the body also at its own line breaks, rather than cut to one line.
  void setWholeText(bool whole);
  // The height that shows the texts whole at this width; never below minimumHeight.
  int wholeTextHeight(int width, int minimumHeight);

  QString icon() const { return m_icon; }
  QString title() const { return m_title; }
  QString body() const { return m_body; }
  QString url() const { return m_url; }
  int id() const { return m_id; }
  bool wholeText() const { return m_wholeText; }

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
  // Puts the texts on their labels, at the labels' present widths.
  void placeTexts();

  int m_displayTimeMs;
  QString m_icon;
  QString m_title;
  QString m_body;
  QString m_url;
  int m_id = -1;
  bool m_wholeText = false;

  QLabel *m_background;
  QLabel *m_iconLabel;
  QLabel *m_titleLabel;
  QLabel *m_bodyLabel;
  QPushButton *m_closeBtn;
};
