// The pure pieces of the network lidars' protocols: the text configuration lines, the PLX
// command frames and scan frames, and the WQ scan frames, on hand-made bytes.
#include "network_config.h"
#include "plx_protocol.h"
#include "wq_protocol.h"

#include <QTest>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace kvlidar;

namespace {

// Bit 0 of the word is not part of the angle, so it is shifted out; the rest counts 1/64 degree.
// The word 11584 gives 5792, which is 90.5 degrees.
float angleOf(const node_info &node) { return float(node.angleWord >> 1) / 64.0f; }

// A PLX frame of 2048 bytes with the given header fields and points (distance, intensity).
std::vector<uint8_t> plxFrame(uint16_t count, uint16_t startCenti, uint16_t endCenti, bool endsRevolution,
                              bool intensity, uint16_t frequencyField = 1000) {
  // The buffer has the full frame size whatever the count, because decodeFrame is given no length
  // and relies on a complete frame being there.
  std::vector<uint8_t> f(plx::kFrameBytes, 0);
  // PLX fields are stored low byte first: 1000 (0x03E8) becomes E8 03. The WQ helper below uses
  // the opposite order.
  auto put = [&f](size_t at, uint16_t v) {
    f[at] = uint8_t(v & 0xFF);
    f[at + 1] = uint8_t(v >> 8);
  };
  f[0] = 0xEE;
  f[1] = 0xFF;
  put(2, frequencyField);
  f[4] = endsRevolution ? 0x80 : 0;
  put(6, count);
  put(8, startCenti);
  put(10, endCenti);
  const size_t size = intensity ? 4 : 2;
  // The header keeps the count as asked, while only points that fit are written. A count of 65535
  // can thus be tested without writing past the buffer.
  for (size_t k = 0; k < count && plx::kHeaderBytes + (k + 1) * size <= f.size(); ++k) {
    // The distance names the point's index in its own frame, so 1020 in the output can only be
    // point 20. The carry-over test relies on this to tell which frame a node came from.
    put(plx::kHeaderBytes + k * size, uint16_t(1000 + k));
    if (intensity) put(plx::kHeaderBytes + k * size + 2, uint16_t(50 + k));
  }
  return f;
}

// A WQ datagram: header of 16 bytes and 'points' of 4 bytes each.
std::vector<uint8_t> wqFrame(uint16_t startCenti, uint16_t endCenti, const std::vector<std::array<uint8_t, 4>> &points,
                             bool perPoint = false, uint8_t frameType = 0, uint8_t version = 0x21) {
  std::vector<uint8_t> f(16 + 4 * points.size(), 0);
  // WQ fields are stored high byte first: 900 (0x0384) becomes 03 84.
  auto put = [&f](size_t at, uint16_t v) {
    f[at] = uint8_t(v >> 8);
    f[at + 1] = uint8_t(v & 0xFF);
  };
  f[0] = 0xFF;
  f[1] = 0xEE;
  f[2] = version;
  f[3] = 0x30;
  // The frame type sits in the high nibble and the flag for per-point angles in bit 0, so type 1
  // with the flag gives 0x11.
  f[8] = uint8_t((frameType << 4) | (perPoint ? 1 : 0));
  put(10, startCenti);
  put(12, uint16_t(points.size()));
  put(14, endCenti);
  for (size_t i = 0; i < points.size(); ++i) std::memcpy(f.data() + 16 + 4 * i, points[i].data(), 4);
  return f;
}

// One maker runs through the whole frame: next() is given no index, so it keeps the position
// itself and must be called once per point, in order. A frame that decodeFrame refuses gives an
// empty vector.
std::vector<node_info> wqNodes(const std::vector<uint8_t> &frame) {
  wq::FrameHeader header;
  if (wq::decodeFrame(frame.data(), frame.size(), header) != 0) return {};
  wq::NodeMaker maker;
  std::vector<node_info> nodes(header.pointCount);
  for (auto &node : nodes) maker.next(frame.data(), header, node);
  return nodes;
}

}  // namespace

// Qt Test runs each private slot as a test; where a slot has a twin ending in _data, it runs once
// per row of that table. Column names and types must match the QFETCH calls, which look them up at
// run time. The class has no members, so no test depends on what an earlier one left behind.
class TestNetworkProtocols : public QObject {
  Q_OBJECT

 private slots:
  // --- text configuration ---------------------------------------------------------------------

  void wireNameAndRequestLine_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // "-" for a read
    QTest::addColumn<QString>("line");
    // A read is sent as an assignment too, with the text (null) in place of the value.
    QTest::newRow("read") << "cfg.motor_rpm" << "-" << "motor_rpm=(null)\n";
    QTest::newRow("write") << "config.motor_rpm" << "1260" << "motor_rpm=1260\n";
    QTest::newRow("no dot: the whole key") << "motor_rpm" << "-" << "motor_rpm=(null)\n";
    // The limit applies to the whole key, before the part up to the dot is removed: "cfg." takes 4
    // of the 31 characters, which leaves 27, the alphabet and the 0.
    QTest::newRow("only the first 31 characters count")
        << "cfg.abcdefghijklmnopqrstuvwxyz0123" << "1" << "abcdefghijklmnopqrstuvwxyz0=1\n";
  }
  void wireNameAndRequestLine() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, line);
    const std::string text = value.toStdString();
    const std::string name = netcfg::wireName(key.toStdString());
    // A null pointer asks for a read, any string for a write. The text is a named variable so that
    // the pointer stays valid during the call.
    QCOMPARE(QString::fromStdString(netcfg::requestLine(name, value == "-" ? nullptr : &text)), line);
  }

  void parseAnswer_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("value");
    QTest::newRow("own name") << "motor_rpm=1260" << true << "1260";
    QTest::newRow("another name") << "fov_end=1260" << false << "";
    QTest::newRow("name differs in case") << "Motor_rpm=1260" << false << "";
    // The name must be followed directly by the equals sign; beginning with the wanted name is not
    // enough.
    QTest::newRow("name is a prefix") << "motor_rpm_x=1260" << false << "";
    // An empty or blank value counts as no answer, not as an empty string that was read
    // successfully.
    QTest::newRow("empty value") << "motor_rpm=" << false << "";
    QTest::newRow("blank value") << "motor_rpm=  " << false << "";
    QTest::newRow("no equals sign") << "motor_rpm" << false << "";
    QTest::newRow("value ends at the next equals sign") << "motor_rpm=12=34" << true << "12";
    QTest::newRow("value trimmed") << "motor_rpm= 1260 \r" << true << "1260";
    // The length of 15 is given because the text holds a zero byte: 12 characters, the zero, then
    // 34. The literal is split because \034 in one piece would be read as a single octal
    // character.
    QTest::newRow("text ends at a zero byte") << QString::fromLatin1("motor_rpm=12\0" "34", 15) << true << "12";
  }
  void parseAnswer() {
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    QFETCH(QString, value);
    std::string out = "untouched";
    QCOMPARE(netcfg::parseAnswer(line.toStdString(), "motor_rpm", out), accepted);
    // Refused rows have an empty value column only as a filler; what the output holds after a
    // refusal is not compared.
    if (accepted) QCOMPARE(QString::fromStdString(out), value);
  }

  void frequencyFromRpm_data() {
    QTest::addColumn<int>("rpm");
    QTest::addColumn<uint>("centiHz");
    // 1200 rpm: 20.0 + 0.4 in double is just below 20.4, so the hundredths truncate to 2039.
    QTest::newRow("1200") << 1200 << 2039u;
    // The speed is divided by 60 and 0.4 is added: 600 rpm gives 10.4 Hz, or 1040 hundredths.
    QTest::newRow("600") << 600 << 1040u;
    QTest::newRow("1800") << 1800 << 3040u;
    QTest::newRow("1260 after a raise") << 1260 << 2140u;
    // The 0.4 is added at standstill as well, so zero rpm does not give zero. Only a negative
    // speed does, which also keeps the unsigned result from wrapping.
    QTest::newRow("0") << 0 << 40u;
    QTest::newRow("a negative speed is no frequency") << -600 << 0u;
  }
  void frequencyFromRpm() {
    QFETCH(int, rpm);
    QFETCH(uint, centiHz);
    QCOMPARE(netcfg::frequencyFromRpm(rpm), uint32_t(centiHz));
  }

  void numbersAndTextFields() {
    QCOMPARE(netcfg::leadingInt(" 1260rpm"), 1260);
    QCOMPARE(netcfg::leadingInt("-60"), -60);
    // Text without a number gives 0, so a caller cannot tell it from a real zero by the result
    // alone.
    QCOMPARE(netcfg::leadingInt("abc"), 0);
    // Values outside 32 bits stop at the nearest limit instead of wrapping to an unrelated number.
    QCOMPARE(netcfg::leadingInt("99999999999"), INT32_MAX);
    QCOMPARE(netcfg::leadingInt("-99999999999"), INT32_MIN);

    // A 15-character address followed by a line end fills the field exactly.
    char field[16];
    // Filling the field with x first makes a missing terminator show up as stray characters in the
    // comparison.
    std::memset(field, 'x', sizeof field);
    netcfg::copyTextField(field, "192.168.100.200\n");
    QCOMPARE(QString(field), QString("192.168.100.200"));
    netcfg::copyTextField(field, "  10.0.0.1  ");
    QCOMPARE(QString(field), QString("10.0.0.1"));
    QCOMPARE(field[15], '\0');
    // Of 40 characters 15 are kept, because the sixteenth byte is needed for the terminator.
    netcfg::copyTextField(field, std::string(40, '7'));
    QCOMPARE(std::strlen(field), size_t(15));
  }

  // --- PLX commands -------------------------------------------------------------------------

  void plxCommandFrames() {
    QCOMPARE(plx::getFrame(plx::kDeviceInfo), std::string("\xA5\x10", 2));
    const uint8_t serial[16] = {0x20, 0x24, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0x99};
    const std::string sn = plx::setFrame(plx::kSetSerialNumber, serial, 16);
    // The 21 bytes are two start bytes, the command, the length, 16 bytes of payload and the end
    // byte.
    QCOMPARE(sn.size(), size_t(21));
    // The length byte is 0x16, not 0x10, although 16 bytes follow: the decimal digits are written
    // as hex. For the 4-byte address below both ways of writing give 0x04.
    QCOMPARE(sn.substr(0, 4), std::string("\xEE\xFF\x25\x16", 4));
    QCOMPARE(sn.substr(4, 16), std::string(reinterpret_cast<const char *>(serial), 16));
    // The cast is needed because char may be signed, and the end byte would then compare as -1.
    QCOMPARE(uint8_t(sn.back()), uint8_t(0xFF));
    const uint8_t address[4] = {127, 0, 0, 1};
    // The address contains zero bytes, so the expected string needs its length of 9; without it
    // the string would end after 7F.
    QCOMPARE(plx::setFrame(plx::kSetLocalIp, address, 4), std::string("\xEE\xFF\x14\x04\x7F\x00\x00\x01\xFF", 9));
  }

  void plxReplies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("valid");
    QTest::newRow("address reply") << QByteArray("\xEE\xFF\x04\x7F\x00\x00\x02\xFF", 8) << 4 << true << true;
    // A length of -1 accepts whatever the reply's own length byte says; here it announces one
    // byte, and one comes before the end byte.
    QTest::newRow("any length accepted") << QByteArray("\xEE\xFF\x01\x12\xFF", 5) << -1 << true << true;
    // This reply is consistent in itself, with five bytes announced and five sent, but the caller
    // asked for four.
    QTest::newRow("length byte differs") << QByteArray("\xEE\xFF\x05\x7F\x00\x00\x02\x00\xFF", 9) << 4 << true << false;
    // Finished and valid are separate questions: the announced number of bytes has arrived, so
    // there is nothing to wait for, yet the last one is not FF.
    QTest::newRow("end byte missing") << QByteArray("\xEE\xFF\x04\x7F\x00\x00\x02\x00", 8) << 4 << true << false;
    // Length byte 4 announces 8 bytes in total and only 4 are here, so the reader has to go on.
    QTest::newRow("cut short") << QByteArray("\xEE\xFF\x04\x7F", 4) << 4 << false << false;
    // Bytes that do not start with EE FF have no length to wait for, so they count as finished at
    // once.
    QTest::newRow("not a reply frame") << QByteArray("start ok") << -1 << true << false;
  }
  void plxReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(int, length);
    QFETCH(bool, finished);
    QFETCH(bool, valid);
    const std::vector<uint8_t> bytes(reply.begin(), reply.end());
    QCOMPARE(plx::replyFinished(bytes), finished);
    QCOMPARE(plx::isReplyFrame(bytes, length), valid);
  }

  void plxReplyBytesAreShownAsEightGroups() {
    // Missing bytes are shown as 00, so short and empty replies still give eight groups, each
    // followed by a blank.
    QCOMPARE(QString::fromStdString(plx::replyBytesText({0xEE, 0xFF, 0x01})), QString("ee ff 01 00 00 00 00 00 "));
    QCOMPARE(QString::fromStdString(plx::replyBytesText({})), QString("00 00 00 00 00 00 00 00 "));
  }

  // --- PLX scan frames ----------------------------------------------------------------------

  void plxHeader_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("intensity");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("startDeg");
    QTest::addColumn<int>("endDeg");
    QTest::addColumn<float>("step");
    // An end below the start gets 360 added: 10 becomes 370. The 41 points have 40 gaps between
    // them, so the step is 20 / 40 = 0.5.
    QTest::newRow("across 360") << 41 << 35000 << 1000 << false << 0 << 350 << 370 << 0.5f;
    // Both angles are cut to whole degrees before the step is computed: 133 - 123 = 10 over 10
    // gaps. Rounding would turn 133.99 into 134 and change the step.
    QTest::newRow("hundredths dropped") << 11 << 12345 << 13399 << true << 0 << 123 << 133 << 1.0f;
    // With one point there is no gap to divide by, so the step is set to 0.
    QTest::newRow("one point: no step") << 1 << 9000 << 9000 << true << 0 << 90 << 90 << 0.0f;
    QTest::newRow("no points") << 0 << 0 << 9000 << true << 0 << 0 << 90 << 0.0f;
    // The limit depends on the point size: 507 points of 4 bytes take 2028 bytes, just as 1014
    // points of 2 bytes do.
    QTest::newRow("507 points with intensity fit") << 507 << 0 << 9000 << true << 0 << 0 << 90 << 90.0f / 506;
    QTest::newRow("508 points with intensity do not") << 508 << 0 << 9000 << true << -1 << 0 << 0 << 0.0f;
    QTest::newRow("1014 points without fit") << 1014 << 0 << 9000 << false << 0 << 0 << 90 << 90.0f / 1013;
    QTest::newRow("1015 points without do not") << 1015 << 0 << 9000 << false << -1 << 0 << 0 << 0.0f;
    QTest::newRow("count beyond any frame") << 65535 << 0 << 9000 << false << -1 << 0 << 0 << 0.0f;
  }
  void plxHeader() {
    QFETCH(int, count);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(bool, intensity);
    QFETCH(int, result);
    QFETCH(int, startDeg);
    QFETCH(int, endDeg);
    QFETCH(float, step);
    const auto frame = plxFrame(uint16_t(count), uint16_t(start), uint16_t(end), false, intensity);
    plx::FrameHeader header;
    QCOMPARE(plx::decodeFrame(frame.data(), intensity, header), result);
    if (result != 0) return;
    QCOMPARE(int(header.startDeg), startDeg);
    QCOMPARE(int(header.endDeg), endDeg);
    QCOMPARE(header.stepDeg, step);
    // The frequency field holds hundredths: the helper's default of 1000 is 10 Hz.
    QCOMPARE(header.frequencyHz, uint16_t(10));
  }

  void plxWrongMagic() {
    auto frame = plxFrame(10, 0, 900, false, true);
    frame[1] = 0xFE;
    plx::FrameHeader header;
    // Wrong magic has a code of its own, apart from the -1 for a count that does not fit. The
    // driver's tests expect a reconnection after the first and a stream that goes on after the
    // second.
    QCOMPARE(plx::decodeFrame(frame.data(), true, header), -2);
  }

  // Points past 360 belong to the next revolution: without intensity they are held back and
  // lead the next frame, unless that frame ends a revolution.
  void plxCarryOverAcrossZero() {
    plx::FrameConverter converter;
    // convert() is given no capacity, so the buffer must hold the most nodes one call can return,
    // held-back points included.
    std::vector<node_info> out(plx::kMaxFrameNodes);
    plx::FrameHeader header;
    const auto straddling = plxFrame(41, 35000, 1000, false, false);
    QCOMPARE(plx::decodeFrame(straddling.data(), false, header), 0);
    size_t n = converter.convert(straddling.data(), header, false, out.data());
    // Points 0 to 19 lie at 350 to 359.5; point 20 is at 360 exactly and already counts as past
    // the end. That leaves 21 points held back.
    QCOMPARE(n, size_t(20));
    QCOMPARE(angleOf(out[0]), 350.0f);
    QCOMPARE(angleOf(out[19]), 359.5f);
    QCOMPARE(out[19].distance, uint16_t(1019));
    QCOMPARE(out[19].syncFlag, uint8_t(0));

    const auto next = plxFrame(3, 1100, 1300, false, false);
    QCOMPARE(plx::decodeFrame(next.data(), false, header), 0);
    n = converter.convert(next.data(), header, false, out.data());
    QCOMPARE(n, size_t(21 + 3));
    // The held-back points come out first with 360 taken off: the one at 360 is now at 0, and the
    // last, at 370, is now at 10.
    QCOMPARE(angleOf(out[0]), 0.0f);
    QCOMPARE(out[0].distance, uint16_t(1020));
    QCOMPARE(angleOf(out[20]), 10.0f);
    QCOMPARE(angleOf(out[21]), 11.0f);

    // With intensity every point stays in its own frame, and the last one carries the flag.
    converter.reset();
    const auto withIntensity = plxFrame(41, 35000, 1000, true, true);
    QCOMPARE(plx::decodeFrame(withIntensity.data(), true, header), 0);
    n = converter.convert(withIntensity.data(), header, true, out.data());
    QCOMPARE(n, size_t(41));
    QCOMPARE(angleOf(out[40]), 10.0f);
    QCOMPARE(out[40].syncFlag, uint8_t(1));
    QCOMPARE(out[40].intensity, uint16_t(90));
    QCOMPARE(out[40].scanFrequency, uint8_t(10));

    // A revolution's last frame drops what the frame before held back.
    converter.reset();
    QCOMPARE(plx::decodeFrame(straddling.data(), false, header), 0);
    // The result does not matter here; the call is made to leave 21 points held back for the next
    // frame.
    converter.convert(straddling.data(), header, false, out.data());
    const auto last = plxFrame(3, 1100, 1300, true, false);
    QCOMPARE(plx::decodeFrame(last.data(), false, header), 0);
    QCOMPARE(converter.convert(last.data(), header, false, out.data()), size_t(3));
    QCOMPARE(out[2].syncFlag, uint8_t(1));
  }

  void plxAngleWord() {
    // 90.5 times 64 is 5792, and one shift to the left makes 11584.
    QCOMPARE(plx::angleWord(90.5f), uint16_t(11584));
    QCOMPARE(plx::angleWord(0.0f), uint16_t(0));
    // This angle is no whole number of 1/64 degrees; its fraction must not spill into bit 0.
    QCOMPARE(plx::angleWord(359.99f) & 1, 0);
  }

  void plxPairsHalvesBySize_data() {
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("dropped");
    QTest::newRow("a frame") << QList<int>{1472, 576} << 1 << 0;
    // The halves are told apart by size alone, 1472 and 576 bytes making 2048. A second half with
    // nothing waiting is dropped, and pairing starts at the next first half.
    QTest::newRow("a lone second half") << QList<int>{576, 1472, 576} << 1 << 1;
    QTest::newRow("a first half without its second") << QList<int>{1472, 1472, 576} << 1 << 1;
    // Both odd sizes are dropped, but the first half already waiting survives the 2049 bytes and
    // still finds its partner.
    QTest::newRow("other sizes between the halves") << QList<int>{10, 1472, 2049, 576} << 1 << 2;
    QTest::newRow("two frames") << QList<int>{1472, 576, 1472, 576} << 2 << 0;
  }
  void plxPairsHalvesBySize() {
    QFETCH(QList<int>, sizes);
    QFETCH(int, frames);
    QFETCH(int, dropped);
    plx::FrameAssembler assembler;
    std::vector<uint8_t> datagram(3000, 0x11);
    int completed = 0;
    for (int size : sizes) {
      // The first byte marks each datagram with its size, 0xC0 for 1472 and 0x40 for 576, so the
      // checks below can see which half ended up where.
      datagram[0] = uint8_t(size & 0xFF);
      if (assembler.add(datagram.data(), size_t(size))) {
        ++completed;
        QCOMPARE(assembler.frame()[0], uint8_t(1472 & 0xFF));  // begins with its first half
        QCOMPARE(assembler.frame()[plx::kFirstHalfBytes], uint8_t(576 & 0xFF));
      }
    }
    QCOMPARE(completed, frames);
    QCOMPARE(int(assembler.takeDropped()), dropped);
    // Taking the count also clears it, so a second call gives 0.
    QCOMPARE(int(assembler.takeDropped()), 0);
  }

  // --- WQ scan frames -----------------------------------------------------------------------

  void wqHeader_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("result");
    const auto good = wqFrame(0, 900, std::vector<std::array<uint8_t, 4>>(10, {0, 10, 0x01, 0x2C}));
    QTest::newRow("version nibbles 2 and 1") << QByteArray(reinterpret_cast<const char *>(good.data()), int(good.size())) << 0;
    auto wrongVersion = good;
    wrongVersion[2] = 0x12;
    QTest::newRow("version nibbles swapped") << QByteArray(reinterpret_cast<const char *>(wrongVersion.data()), int(wrongVersion.size())) << -1;
    auto wrongMagic = good;
    wrongMagic[1] = 0xEF;
    QTest::newRow("wrong magic") << QByteArray(reinterpret_cast<const char *>(wrongMagic.data()), int(wrongMagic.size())) << -1;
    QTest::newRow("shorter than a header") << QByteArray(reinterpret_cast<const char *>(good.data()), 10) << -1;
    // Ten points need 16 + 40 = 56 bytes and 55 are given: a partly received last point refuses
    // the whole frame.
    QTest::newRow("points beyond the datagram") << QByteArray(reinterpret_cast<const char *>(good.data()), int(good.size()) - 1) << -1;
    auto tooMany = good;
    // Byte 13 is the low byte of the count. 200 points would need 816 bytes, far more than the 56
    // present.
    tooMany[13] = 200;
    QTest::newRow("count larger than the datagram") << QByteArray(reinterpret_cast<const char *>(tooMany.data()), int(tooMany.size())) << -1;
    const auto none = wqFrame(0, 900, {});
    // A WQ frame without points is refused, whereas the PLX decoder accepts one.
    QTest::newRow("no points") << QByteArray(reinterpret_cast<const char *>(none.data()), int(none.size())) << -1;
    auto shortHeader = good;
    shortHeader[3] = 0x10;
    QTest::newRow("header shorter than its fields") << QByteArray(reinterpret_cast<const char *>(shortHeader.data()), int(shortHeader.size())) << -1;
  }
  void wqHeader() {
    QFETCH(QByteArray, datagram);
    QFETCH(int, result);
    wq::FrameHeader header;
    QCOMPARE(wq::decodeFrame(reinterpret_cast<const uint8_t *>(datagram.constData()), size_t(datagram.size()), header), result);
    if (result == 0) {
      QCOMPARE(header.headerBytes, size_t(16));
      QCOMPARE(header.pointCount, uint16_t(10));
    }
  }

  void wqAngles_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<float>>("angles");
    QTest::newRow("even steps of 1 degree") << 0 << 900 << 10 << QList<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The end becomes 362, so the step is 1. Only angles above 360 are wrapped: the second point
    // stays at 360, and the third, at 361, becomes 1.
    QTest::newRow("end below start wraps past 360") << 35900 << 200 << 4 << QList<float>{359, 360, 1, 2};
    QTest::newRow("one point divides nothing") << 4500 << 4500 << 1 << QList<float>{45};
    QTest::newRow("a start of 36000 is 360") << 36000 << 36000 << 1 << QList<float>{360};
  }
  void wqAngles() {
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, count);
    QFETCH(QList<float>, angles);
    const auto frame = wqFrame(uint16_t(start), uint16_t(end),
                               std::vector<std::array<uint8_t, 4>>(size_t(count), {0, 10, 0x01, 0x2C}));
    const auto nodes = wqNodes(frame);
    QCOMPARE(int(nodes.size()), count);
    for (int i = 0; i < count; ++i) QCOMPARE(angleOf(nodes[size_t(i)]), angles[i]);
    // 360 degrees is 23040 steps of 1/64, shifted to 46080; it still fits in 16 bits and is not
    // turned into 0.
    if (start == 36000) QCOMPARE(nodes[0].angleWord, uint16_t(46080));
  }

  void wqPoints() {
    // Per-point angles: intensity byte, increment byte, distance.
    auto nodes = wqNodes(wqFrame(1000, 0, {{0x10, 0x00, 0x01, 0x2C}, {0x10, 0x05, 0x01, 0x2C}}, true, 1));
    QCOMPARE(nodes.size(), size_t(2));
    // The single intensity byte is multiplied by four as well: 16 becomes 64.
    QCOMPARE(nodes[1].intensity, uint16_t(64));
    QCOMPARE(nodes[1].distance, uint16_t(300));
    QCOMPARE(angleOf(nodes[1]) - angleOf(nodes[0]), 0.046875f);  // 0.05 degree in 1/64 steps
    QCOMPARE(nodes[0].syncFlag, uint8_t(2));
    QCOMPARE(nodes[1].syncFlag, uint8_t(1));  // frame type 1 ends the revolution
    QCOMPARE(nodes[1].stamp, uint64_t(0));    // the device clock is no transfer delay

    // 16-bit intensities times four saturate instead of wrapping to a dim value.
    nodes = wqNodes(wqFrame(0, 100, {{0x40, 0x00, 0x00, 0x01}, {0x12, 0x34, 0x00, 0x02}}, false, 0));
    // 0x4000 times four is 0x10000, one more than 16 bits hold; wrapped, the brightest point would
    // read 0.
    QCOMPARE(nodes[0].intensity, uint16_t(0xFFFF));
    QCOMPARE(nodes[1].intensity, uint16_t(0x1234 * 4));
    QCOMPARE(nodes[1].syncFlag, uint8_t(2));  // another frame type does not end it
  }
};

// The guiless main creates no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestNetworkProtocols)
#include "test_network_protocols.moc"
