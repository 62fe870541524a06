#pragma once
// Collects what the level loggers write while it lives: the six entries of levelLoggers become
// loggers over one sink that keeps the bare messages, each prefixed by its level's short name.

#include "level_loggers.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <QString>
#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <sstream>

class LogCapture {
 public:
  LogCapture() {
    m_saved = levelLoggers;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_out);
    sink->set_pattern("%l %v");
    levelLoggers.clear();
    for (int i = 0; i < 6; ++i) {
      auto logger = std::make_shared<spdlog::logger>("capture" + std::to_string(i), sink);
      logger->set_level(spdlog::level::trace);
      levelLoggers.push_back(logger);
    }
  }
  ~LogCapture() { levelLoggers = m_saved; }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  // One entry per message, "error compress error code:-2" and the like.
  QStringList lines() const {
    QStringList all = QString::fromStdString(m_out.str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return all;
  }
  QStringList errors() const { return lines().filter(QRegularExpression(QStringLiteral("^error "))); }

 private:
  std::ostringstream m_out;
  std::vector<std::shared_ptr<spdlog::logger>> m_saved;
};
