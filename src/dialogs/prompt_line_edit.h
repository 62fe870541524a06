#pragma once
// A line edit that a layout never makes narrower than its prompt (the placeholder text): the
// English prompts are several times wider than the Chinese ones, and a squeezed field shows only
// their first letters. The width follows the field's font and style, so a theme with wider
// frames or padding keeps the prompt whole too.

#include <QLineEdit>

class PromptLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit PromptLineEdit(QWidget *parent = nullptr);

  QSize minimumSizeHint() const override;
};
