#pragma once
// Gathers the nodes a scan thread reads into whole revolutions. A revolution runs from one
// scan-start node (sync bit 0 set) to the node before the next one; when that next scan-start
// node arrives, the revolution is handed to the caller, its first node carrying the stamp, scan
// frequency and packet-error byte of the node that closed it (the closing node is the one whose
// queue delay is known). Nothing is handed out before the second scan-start node, and a
// revolution marked lost (a time-out or a reconnection while it was gathered) is dropped.
//
// Scan thread only; the caller publishes under its own lock.

#include "scan_records.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kvlidar {

class RevolutionAssembler {
 public:
  // At most 'capacity' nodes per revolution; further nodes overwrite the last slot.
  explicit RevolutionAssembler(size_t capacity = kMaxNodesPerBatch - 1)
      : m_nodes(capacity > 0 ? capacity : 1) {}

  // Forgets everything, as at the start of a scan thread.
  void reset() {
    std::fill(m_nodes.begin(), m_nodes.end(), node_info());
    m_count = 0;
  }
  // The revolution being gathered will not be handed out; the next scan-start node starts anew.
  void discard() { m_nodes[0].syncFlag = 2; }
  // Like discard(), and the gathered nodes are no longer counted.
  void restart() {
    discard();
    m_count = 0;
  }
  // Nodes gathered of the current revolution.
  size_t count() const { return m_count; }

  // Takes one node. When it is a scan-start node that closes a complete revolution,
  // publish(const node_info *nodes, size_t count) is called first.
  template <class Publish>
  void add(const node_info &node, Publish &&publish) {
    if (node.syncFlag & 1) {
      node_info &first = m_nodes[0];
      if ((first.syncFlag & 1) && m_count > 0) {
        first.stamp = node.stamp;
        first.scanFrequency = node.scanFrequency;
        first.packetError = node.packetError;
        publish(static_cast<const node_info *>(m_nodes.data()), m_count);
      }
      m_nodes[0] = node;
      m_count = 1;
      return;
    }
    if (m_count < m_nodes.size())
      m_nodes[m_count++] = node;
    else
      m_nodes.back() = node;
  }

 private:
  std::vector<node_info> m_nodes;
  size_t m_count = 0;
};

}  // namespace kvlidar
