#include "filter_interface.h"

FilterInterface::~FilterInterface() = default;

QString FilterInterface::name() const { return m_name; }

void FilterInterface::setName(const QString &name) { m_name = name; }

void FilterInterface::setMode(int mode) { m_mode = mode; }
