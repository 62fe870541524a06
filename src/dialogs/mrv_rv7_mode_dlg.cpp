/*
 * Maps three check boxes to the low three bits of an integer and back. The constructor builds the
 * widgets before wiring the buttons by name, so both conversions can rely on the boxes existing.
 * Either button just closes the dialog with a result and the ticks stay as they are, so a caller
 * has to check that result before using the bits.
 */
#include "mrv_rv7_mode_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

MrvRV7ModeDlg::MrvRV7ModeDlg(QWidget *parent) : QDialog(parent) {
  setupUi();
  // Matches btnOk to on_btnOk_clicked() by the object name set in setupUi(); renaming one side
  // alone leaves the button without effect.
  QMetaObject::connectSlotsByName(this);
}

void MrvRV7ModeDlg::setupUi() {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("MrvRV7ModeDlg"));
  resize(269, 177);
  m_verticalLayout = new QVBoxLayout(this);
  m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  for (int i = 0; i < 3; ++i) {
    m_modules[i] = new QCheckBox(this);
    m_modules[i]->setObjectName(QStringLiteral("cboxModule%1").arg(i + 1));
    m_verticalLayout->addWidget(m_modules[i]);
  }
  m_verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  m_horizontalLayout = new QHBoxLayout();
  m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  m_btnOk = new QPushButton(this);
  m_btnOk->setObjectName(QStringLiteral("btnOk"));
  m_horizontalLayout->addWidget(m_btnOk);
  m_btnCancel = new QPushButton(this);
  m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
  m_horizontalLayout->addWidget(m_btnCancel);
  m_verticalLayout->addLayout(m_horizontalLayout);
  retranslateUi();
}

void MrvRV7ModeDlg::retranslateUi() {
  setWindowTitle(tr("RV7模式设置"));
  m_modules[0]->setText(tr("启用模组1延边模式"));
  m_modules[1]->setText(tr("启用模组2延边模式"));
  m_modules[2]->setText(tr("启用模组3延边模式"));
  m_btnOk->setText(tr("确定"));
  m_btnCancel->setText(tr("取消"));
}

void MrvRV7ModeDlg::setMode(int mode) {
  // Mode 5 (binary 101) ticks boxes 0 and 2 and clears box 1.
  for (int i = 0; i < 3; ++i) m_modules[i]->setChecked((mode >> i) & 1);
}

int MrvRV7ModeDlg::mode() const {
  int bits = 0;
  for (int i = 0; i < 3; ++i)
    if (m_modules[i]->isChecked()) bits |= 1 << i;
  return bits;
}

void MrvRV7ModeDlg::on_btnOk_clicked() { accept(); }

void MrvRV7ModeDlg::on_btnCancel_clicked() { reject(); }
