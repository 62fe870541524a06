// The two device dialogs on their own: the RV7 module mode boxes and the network parameter
// dialog's checks, fields and buttons.
#include "modal_answerer.h"
#include "mrv_rv7_mode_dlg.h"
#include "plx_para_setting.h"
#include "test_environment.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
// Drives both dialogs through their named child widgets and checks what comes back out: the mode
// number and dialog result of one, the signals, message boxes and field texts of the other. The
// table-driven tests take their rows from the matching _data function, and each run builds its own
// dialog, so no state passes from row to row. The message texts here are compared whole, so a
// change of wording or spacing in the dialog fails the rows that expect them.
const QString kAddressMessage = QStringLiteral("Error\nlocal ip address or remote ip address is not correct format");
const QString kSerialMessage = QStringLiteral("Error\nserial number's format  is wrong");
const QString kPortMessage = QStringLiteral("Error\nremote port must be a number from 1 to 65535");
// Sixteen groups parted by single blanks; the rows that are not about the serial number use it so
// that no other check can refuse them.
const QString kSerial = QStringLiteral("20 24 06 15 00 00 12 34 56 78 90 12 34 56 78 90");
}  // namespace

class TestDeviceDialogs : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

  // Writes the boxes as three characters, module 1 first, so the string reads in the opposite
  // order to the bits: mode 0x02 gives "-x-", and 0x01 would give "x--".
  static QString ticks(MrvRV7ModeDlg &dialog) {
    QString out;
    for (const char *name : {"cboxModule1", "cboxModule2", "cboxModule3"})
      out += child<QCheckBox>(&dialog, name)->isChecked() ? QLatin1Char('x') : QLatin1Char('-');
    return out;
  }

 private slots:
  // Bit i ticks module i + 1; higher bits tick nothing, and unticked modules are unticked even
  // when they were ticked before.
  void modeTicksTheModuleBoxes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<int>("readBack");
    QTest::newRow("modules 1 and 3") << 0x05 << "x-x" << 0x05;
    QTest::newRow("module 2") << 0x02 << "-x-" << 0x02;
    // 0xF8 is 11111000 in binary: its three low bits are clear, so no box is ticked and the mode
    // reads back as 0, not as the number that was set.
    QTest::newRow("high bits only") << 0xF8 << "---" << 0;
    QTest::newRow("every bit") << 0xFF << "xxx" << 0x07;
    QTest::newRow("none") << 0 << "---" << 0;
  }
  void modeTicksTheModuleBoxes() {
    QFETCH(int, mode);
    QFETCH(QString, boxes);
    QFETCH(int, readBack);
    MrvRV7ModeDlg dialog;
    // All three boxes are ticked first; otherwise a setMode that only ever adds ticks would pass,
    // since the row for 0x02 has to clear modules 1 and 3.
    dialog.setMode(0x07);
    dialog.setMode(mode);
    QCOMPARE(ticks(dialog), boxes);
    QCOMPARE(dialog.mode(), readBack);
  }

  // What the user ticks is what the owner reads; OK accepts, Cancel rejects.
  void modeDialogButtons() {
    // Each button gets a fresh dialog, because the click closes it and the ticks made before would
    // be toggled off by a second round.
    for (const char *button : {"btnOk", "btnCancel"}) {
      MrvRV7ModeDlg dialog;
      QCOMPARE(dialog.windowTitle(), QStringLiteral("RV7模式设置"));
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QTest::mouseClick(child<QCheckBox>(&dialog, "cboxModule2"), Qt::LeftButton);
      QTest::mouseClick(child<QCheckBox>(&dialog, "cboxModule3"), Qt::LeftButton);
      // Bits 1 and 2 give 2 + 4 = 6. This also relies on a new dialog starting with its boxes
      // unticked, as a click only toggles.
      QCOMPARE(dialog.mode(), 0x06);
      QTest::mouseClick(child<QPushButton>(&dialog, button), Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
      // The QByteArray makes this a comparison of the characters rather than of two pointers.
      // Rejected is also what a new QDialog reports, so for btnCancel it is the hidden window
      // above that shows the click took effect.
      QCOMPARE(dialog.result(), QByteArray(button) == "btnOk" ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
  }

  // Set emits only texts the device can take: two addresses, a serial number of sixteen groups
  // and a port a lidar can listen on. Each refusal names what is wrong, the addresses first.
  void setChecksEveryField_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("lidar");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("message");  // empty: emitted
    QTest::newRow("valid") << "192.168.1.10" << "192.168.1.200" << "2368" << kSerial << "";
    // Surrounding blanks are accepted but not passed on: the signal is expected to carry the
    // trimmed texts.
    QTest::newRow("blanks around the texts") << " 192.168.1.10 " << "192.168.1.200 " << "2368"
                                             << " " + kSerial + " " << "";
    QTest::newRow("highest port") << "192.168.1.10" << "192.168.1.200" << "65535" << kSerial << "";
    QTest::newRow("host ends in a letter") << "192.168.1.x" << "192.168.1.200" << "2368" << kSerial
                                           << kAddressMessage;
    QTest::newRow("lidar octet 256") << "192.168.1.10" << "192.168.1.256" << "2368" << kSerial << kAddressMessage;
    QTest::newRow("host with a port") << "192.168.1.10:80" << "192.168.1.200" << "2368" << kSerial
                                      << kAddressMessage;
    QTest::newRow("empty lidar address") << "192.168.1.10" << "" << "2368" << kSerial << kAddressMessage;
    QTest::newRow("fifteen serial groups") << "192.168.1.10" << "192.168.1.200" << "2368"
                                           << "20 24 06 15 00 00 12 34 56 78 90 12 34 56 78" << kSerialMessage;
    // "1A" is the only group that differs from the valid serial number; groups are taken as
    // decimal digits only.
    QTest::newRow("serial group as shown in hexadecimal") << "192.168.1.10" << "192.168.1.200" << "2368"
                                                          << "1A 24 06 15 00 00 12 34 56 78 90 12 34 56 78 90"
                                                          << kSerialMessage;
    QTest::newRow("empty port") << "192.168.1.10" << "192.168.1.200" << "" << kSerial << kPortMessage;
    QTest::newRow("port 0") << "192.168.1.10" << "192.168.1.200" << "0" << kSerial << kPortMessage;
    // All three kinds of field are wrong here, yet just the address message may appear: checking
    // stops at the first refusal.
    QTest::newRow("addresses are checked first") << "192.168.1.x" << "192.168.1.200" << "" << "1 2" << kAddressMessage;
  }
  void setChecksEveryField() {
    QFETCH(QString, host);
    QFETCH(QString, lidar);
    QFETCH(QString, port);
    QFETCH(QString, serial);
    QFETCH(QString, message);
    PLX_Para_Setting dialog;
    child<QLineEdit>(&dialog, "editLocalIP")->setText(host);
    child<QLineEdit>(&dialog, "editRemoteIP")->setText(lidar);
    child<QLineEdit>(&dialog, "editRemotePort")->setText(port);
    child<QLineEdit>(&dialog, "editSN")->setText(serial);
    // The spy has to be connected before the click, since it records only what is emitted from
    // then on.
    QSignalSpy set(&dialog, &PLX_Para_Setting::setlidarInfo);
    ModalAnswerer answerer;
    // Armed before the click, because a refusal opens a modal box that would hold click() until
    // something answers it.
    answerer.arm();
    child<QPushButton>(&dialog, "btnSet")->click();
    if (message.isEmpty()) {
      QCOMPARE(answerer.answeredCount(), 0);
      QCOMPARE(set.count(), 1);
      // The signal's order is serial number, host, lidar, port, which differs from the order of
      // the columns in the rows.
      const QList<QVariant> arguments = set.first();
      QCOMPARE(arguments.value(0).toString(), serial.trimmed());
      QCOMPARE(arguments.value(1).toString(), host.trimmed());
      QCOMPARE(arguments.value(2).toString(), lidar.trimmed());
      QCOMPARE(arguments.value(3).toInt(), port.toInt());
    } else {
      QCOMPARE(set.count(), 0);
      // Comparing with a one-element list checks the text and also that no second box followed.
      QCOMPARE(answerer.answeredTexts(), QStringList{message});
    }
  }

  // The validator keeps numbers above 65535 out of the port field.
  void portFieldTakesNoLargerNumber() {
    PLX_Para_Setting dialog;
    auto *port = child<QLineEdit>(&dialog, "editRemotePort");
    // Keys are typed one by one, so the validator judges each step: 6553 is in range, and the last
    // 6 would make 65536, so that key is dropped.
    QTest::keyClicks(port, QStringLiteral("65536"));
    QCOMPARE(port->text(), QStringLiteral("6553"));
    port->clear();
    // The x is refused without ending the input; the digits after it still join the 4 to make
    // 40000.
    QTest::keyClicks(port, QStringLiteral("4x0000"));
    QCOMPARE(port->text(), QStringLiteral("40000"));
  }

  // What the owner paints: the labels in decimal, a port above 32767 as it is.
  void paintShowsTheValues() {
    PLX_Para_Setting dialog;
    // Done on a dialog that is never shown: the values are in the widgets by the time this
    // returns. 40000 would turn into -25536 if the port went through a signed 16-bit number on its
    // way.
    emit dialog.paintLidarInfo(QStringLiteral("9 10 0 0 0 0 0 0 0 0 0 0 0 0 0 1"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("127.0.0.5"), 40000, 5, 2, 201);
    QCOMPARE(child<QLabel>(&dialog, "lblFirmwareVer")->text(), QStringLiteral("5"));
    QCOMPARE(child<QLabel>(&dialog, "lblHardwareVer")->text(), QStringLiteral("2"));
    QCOMPARE(child<QLabel>(&dialog, "lblModel")->text(), QStringLiteral("201"));
    QCOMPARE(child<QLineEdit>(&dialog, "editRemotePort")->text(), QStringLiteral("40000"));
    QCOMPARE(child<QLineEdit>(&dialog, "editLocalIP")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(child<QLineEdit>(&dialog, "editRemoteIP")->text(), QStringLiteral("127.0.0.5"));
    QCOMPARE(child<QLineEdit>(&dialog, "editSN")->text(), QStringLiteral("9 10 0 0 0 0 0 0 0 0 0 0 0 0 0 1"));
  }

  // Get and reset only ask the owner; the close button accepts the dialog.
  void buttonsAskTheOwner() {
    PLX_Para_Setting dialog;
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dialog.size(), QSize(479, 413));
    // All three signals are watched, so that a button wired to the wrong one shows up in the
    // counts.
    QSignalSpy get(&dialog, &PLX_Para_Setting::getlidarInfo);
    QSignalSpy reset(&dialog, &PLX_Para_Setting::resetLidarConfig);
    QSignalSpy set(&dialog, &PLX_Para_Setting::setlidarInfo);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(child<QPushButton>(&dialog, "btnGet"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&dialog, "btnReset"), Qt::LeftButton);
    QCOMPARE(get.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(set.count(), 0);
    QTest::mouseClick(child<QToolButton>(&dialog, "closeButton"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    // Closing a QDialog through its window normally rejects it, so Accepted shows that this button
    // takes its own path.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }
};

QTEST_MAIN(TestDeviceDialogs)
#include "test_device_dialogs.moc"
