#include "prompt_line_edit.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtMath>

namespace {
// QLineEdit keeps this much room inside its contents on each side of the text.
constexpr int kLineEditSideMarginPx = 2;
}  // namespace

PromptLineEdit::PromptLineEdit(QWidget *parent) : QLineEdit(parent) {}

QSize PromptLineEdit::minimumSizeHint() const {
  QSize size = QLineEdit::minimumSizeHint();
  const QString prompt = placeholderText();
  if (prompt.isEmpty()) return size;
  ensurePolished();
  const QFontMetrics metrics = fontMetrics();
  const QMargins text = textMargins();
  const QMargins contents = contentsMargins();
  // The prompt is drawn clear of the font's left bearing and elided unless its unrounded width
  // fits; the style puts its frame around that.
  const int promptWidth = qCeil(QFontMetricsF(font()).horizontalAdvance(prompt));
  const int width = promptWidth + qMax(0, -metrics.minLeftBearing()) +
                    2 * kLineEditSideMarginPx + text.left() + text.right() + contents.left() + contents.right();
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QSize framed = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, metrics.height()), this);
  size.setWidth(qMax(size.width(), framed.width()));
  return size;
}
