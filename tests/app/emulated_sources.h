#pragma once
// One emulated lidar of each series the window streams from, started and with the front class set
// up for it as the start dialog would: the RV7 and the generic serial lidar on pseudo-terminals,
// the PLX and WQ network lidars on loopback addresses. What each one's scene holds, in the view's
// millimetres, is in the emulators' headers: the generic lidar's room reaches 2915 mm in its far
// corner (its target panel stands at 1000 mm), the network lidars' room 6103 mm. The network
// models come from the shipped model list, so the including test defines SCANVALE_SOURCE_DIR.

#include "generic_serial_emulator.h"
#include "kv_lidar.h"
#include "lidar_setups.h"
#include "network_test_support.h"
#include "plx_emulator.h"
#include "rv7_emulator.h"
#include "wq_emulator.h"

#include <QString>

#include <memory>
#include <string>

enum class EmulatedSource { Rv7, GenericSerial, Plx, Wq };

class EmulatedLidar {
 public:
  // Starts the emulator of 'source' (a serial one publishes its terminal in 'workDir') and sets
  // 'lidar' up for it. False when the emulator cannot start.
  bool start(EmulatedSource source, CKvLidar &lidar, const QString &workDir) {
    stop();
    switch (source) {
      case EmulatedSource::Rv7: {
        m_rv7 = std::make_unique<rv7emu::Emulator>();
        rv7emu::Options options;
        options.linkPath = (workDir + "/ttyRV7").toStdString();
        if (!m_rv7->start(options)) return false;
        configureRv7Lidar(lidar, options.linkPath);
        return true;
      }
      case EmulatedSource::GenericSerial: {
        m_generic = std::make_unique<gsemu::Emulator>();
        gsemu::Options options;
        options.linkPath = (workDir + "/ttyGeneric").toStdString();
        options.sampleSize = 4;  // the model's 8 intensity bits
        options.intensityBits = 8;
        if (!m_generic->start(options)) return false;
        configureTofLidar(lidar, options.linkPath, 230400, false);
        return true;
      }
      case EmulatedSource::Plx:
      case EmulatedSource::Wq: {
        const bool plx = source == EmulatedSource::Plx;
        if (plx)
          m_network = std::make_unique<plxemu::Emulator>();
        else
          m_network = std::make_unique<wqemu::Emulator>();
        netemu::Device::Options options;
        options.dataHost = "127.0.0.1";
        options.dataPort = nettest::freeUdpPort();
        if (!m_network->start(options)) return false;
        // The model as shipped; the test's compile definitions say where the sources are.
        const LidarModel model =
            shippedModel(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/models/models.json"), plx ? 3 : 2);
        if (model.lidarName.isEmpty()) return false;
        configureNetworkLidar(lidar, model, m_network->address(), options.dataPort);
        return true;
      }
    }
    return false;
  }

  void stop() {
    m_rv7.reset();
    m_generic.reset();
    m_network.reset();
  }

 private:
  std::unique_ptr<rv7emu::Emulator> m_rv7;
  std::unique_ptr<gsemu::Emulator> m_generic;
  std::unique_ptr<netemu::Device> m_network;
};
