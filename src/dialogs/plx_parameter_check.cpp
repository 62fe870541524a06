#include "plx_parameter_check.h"

#include "plx_parameter_text.h"

#include <QCoreApplication>
#include <QStringList>

namespace plxcheck {

QVector<FieldNotTaken> fieldsNotTaken(const plx_info &written, const plx_info &readBack) {
  QVector<FieldNotTaken> differences;
  // The dialog's captions, in the language the dialog shows them in.
  auto compare = [&differences](const char *caption, const QString &wrote, const QString &held) {
    if (wrote != held)
      differences.push_back({QCoreApplication::translate("PLX_Para_Setting", caption), wrote, held});
  };
  compare(QT_TRANSLATE_NOOP("PLX_Para_Setting", "主机IP"), plxtext::ipv4Text(written.localIp),
          plxtext::ipv4Text(readBack.localIp));
  compare(QT_TRANSLATE_NOOP("PLX_Para_Setting", "雷达IP"), plxtext::ipv4Text(written.remoteIp),
          plxtext::ipv4Text(readBack.remoteIp));
  compare(QT_TRANSLATE_NOOP("PLX_Para_Setting", "雷达端口"), QString::number(written.port),
          QString::number(readBack.port));
  // Every byte has its own figures in the text, so two serial numbers differ as their texts do.
  compare(QT_TRANSLATE_NOOP("PLX_Para_Setting", "序列号"), plxtext::serialNumberText(written.serialNumber),
          plxtext::serialNumberText(readBack.serialNumber));
  return differences;
}

QString notTakenMessage(const QVector<FieldNotTaken> &fields) {
  QStringList lines;
  // Two short lines a field rather than one long one: a message box breaks long lines inside
  // the serial number.
  for (const FieldNotTaken &field : fields) {
    lines << QCoreApplication::translate("PlxParameterCheck", "%1 写入: %2").arg(field.field, field.written);
    lines << QCoreApplication::translate("PlxParameterCheck", "%1 读回: %2").arg(field.field, field.held);
  }
  return QCoreApplication::translate("PlxParameterCheck", "雷达没有采用写入的参数:\n%1")
      .arg(lines.join(QLatin1Char('\n')));
}

}  // namespace plxcheck
