#include "notify.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
constexpr int kFadeMs = 200;
constexpr int kIconSizePx = 30;
// The texts are elided a little short of their labels so that the ellipsis never touches the edge.
constexpr int kElideMarginPx = 5;

// The text in lines no wider than 'width': broken between words where it has any, anywhere in a
// word too long for a line (a file name), and at its own line breaks.
QString wrapped(const QString &text, const QFont &font, int width) {
  QStringList lines;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  for (const QString &paragraph : text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
    const QString line = paragraph.simplified();
    QTextLayout layout(line, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
      piece.setLineWidth(width);
      lines << line.mid(piece.textStart(), piece.textLength()).trimmed();
    }
    layout.endLayout();
  }
  return lines.join(QLatin1Char('\n'));
}
}  // namespace

Notify::Notify(int displayTimeMs, QWidget *parent)
    : QWidget(parent),
      m_displayTimeMs(displayTimeMs),
      m_background(new QLabel(this)),
      m_iconLabel(new QLabel(m_background)),
      m_titleLabel(new QLabel(m_background)),
      m_bodyLabel(new QLabel(m_background)),
      m_closeBtn(new QPushButton(QStringLiteral("×"), m_background)) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAttribute(Qt::WA_TranslucentBackground, true);

  m_background->setObjectName(QStringLiteral("notify-background"));
  m_background->move(0, 0);
  m_iconLabel->setFixedWidth(40);
  m_iconLabel->setAlignment(Qt::AlignCenter);
  m_titleLabel->setObjectName(QStringLiteral("notify-title"));
  m_bodyLabel->setObjectName(QStringLiteral("notify-body"));
  QFont bodyFont = m_bodyLabel->font();
  bodyFont.setPixelSize(12);
  m_bodyLabel->setFont(bodyFont);
  m_closeBtn->setObjectName(QStringLiteral("notify-close-btn"));
  m_closeBtn->setFixedSize(24, 24);
  // The toast's width is fixed: a long text is elided to its label, never widens the column.
  for (QLabel *text : {m_titleLabel, m_bodyLabel}) text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto *row = new QHBoxLayout(m_background);
  row->addWidget(m_iconLabel);
  row->addSpacing(5);
  auto *texts = new QVBoxLayout;
  texts->addWidget(m_titleLabel);
  texts->addWidget(m_bodyLabel);
  row->addLayout(texts);

  setStyleSheet(QStringLiteral(
      "#notify-background {border: 1px solid #ccc;background:white;border-radius: 4px;} "
      "#notify-title{font-weight: bold;color: #333;font-size: 14px;}#notify-body{color: #444;}"
      "#notify-close-btn{ border: 0;color: #999;}#notify-close-btn:hover{ background: #ccc;}"));

  // Closing skips the fade: the manager removes and deletes the toast at once.
  connect(m_closeBtn, &QPushButton::clicked, this, &Notify::disappeared);
}

void Notify::setIcon(const QString &icon) { m_icon = icon; }
void Notify::setTitle(const QString &title) { m_title = title; }
void Notify::setBody(const QString &body) { m_body = body; }
void Notify::setUrl(const QString &url) { m_url = url; }
void Notify::setId(int id) { m_id = id; }
void Notify::setWholeText(bool whole) { m_wholeText = whole; }

int Notify::wholeTextHeight(int width, int minimumHeight) {
  // The title's font comes from the style sheet, which polishing applies.
  ensurePolished();
  m_background->resize(width, minimumHeight);
  m_background->layout()->activate();
  // Added up here: the labels are not shown yet, and the layout keeps the sizes it took of them.
  // The gap between them is the style's and the space around them the layout's and the frame's,
  // all of which the layout has applied.
  const int gap = m_bodyLabel->geometry().top() - m_titleLabel->geometry().bottom() - 1;
  const int around = m_titleLabel->geometry().top() + (m_background->height() - m_bodyLabel->geometry().bottom() - 1);
  placeTexts();
  return std::max(minimumHeight, around + m_titleLabel->sizeHint().height() + gap + m_bodyLabel->sizeHint().height());
}

void Notify::placeTexts() {
  if (m_wholeText) {
    for (const auto &[label, text] : {std::pair{m_titleLabel, m_title}, std::pair{m_bodyLabel, m_body}})
      label->setText(wrapped(text, label->font(), label->width() - kElideMarginPx));
    return;
  }
  // One line each: a text that ends in a line break (or holds one) would be cut at the top. The
  // title's font comes from the style sheet, which the shown label has taken on.
  const auto oneLine = [](QLabel *label, const QString &text) {
    const QFontMetrics metrics(label->font());
    label->setText(metrics.elidedText(text.simplified(), Qt::ElideRight, label->width() - kElideMarginPx));
  };
  oneLine(m_titleLabel, m_title);
  oneLine(m_bodyLabel, m_body);
}

void Notify::fadeIn() {
  // Transparent before the first frame, so that the window does not flash at full opacity.
  setWindowOpacity(0.0);
  show();

  // A path that does not load leaves the icon area empty.
  const QPixmap icon(m_icon);
  if (!icon.isNull())
    m_iconLabel->setPixmap(icon.scaled(kIconSizePx, kIconSizePx, Qt::KeepAspectRatio, Qt::FastTransformation));

  // Sizing the (visible) background lays out its labels at once, so the body width below is final.
  m_background->resize(size());
  m_closeBtn->move(m_background->width() - m_closeBtn->width(), 0);

  placeTexts();

  auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
  animation->setDuration(kFadeMs);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  connect(animation, &QPropertyAnimation::finished, this,
          [this] { QTimer::singleShot(m_displayTimeMs, this, &Notify::fadeOut); });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Notify::fadeOut() {
  auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
  animation->setDuration(kFadeMs);
  animation->setStartValue(windowOpacity());
  animation->setEndValue(0.0);
  connect(animation, &QPropertyAnimation::finished, this, [this] {
    hide();
    emit disappeared();
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Notify::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  if (!m_url.isEmpty()) QDesktopServices::openUrl(QUrl(m_url));
  fadeOut();
}
