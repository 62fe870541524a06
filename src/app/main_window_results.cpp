// The window's side of the results table: the scan handler hands it one tracked measurement.
#include "orvix_main_window.h"

void OrvixMainWindow::insertMeasurementRecord(MeasurementRecord &) {}
