#pragma once
// What the range and the intensity chart share: their dark look and saving as a PNG image.

#include <QString>

#include <functional>

class QCPAxis;
class QCustomPlot;
class QWidget;

// Dark grey gradient behind the plot and, unless axisRectBottomGrey is negative, one inside the
// axis rectangle that darkens down to that grey level.
void applyChartBackground(QCustomPlot *plot, int axisRectBottomGrey);
// Grey axis line and ticks, white tick labels and label.
void styleChartAxis(QCPAxis *axis, const QString &label);

// The name the image is written under: ".png" is appended unless the name already ends in it
// (in any letter case), so "chart" gives "chart.png" and "chart.PNG" stays as it is.
QString chartPngFileName(const QString &fileName);

// Asks the user for a file name (empty when cancelled). The charts use the save-file dialog;
// tests put a function of their own in its place.
using ChartFileNameProvider = std::function<QString(QWidget *parent)>;
// The save-file dialog with the given caption and filter, starting in the program's own folder.
ChartFileNameProvider defaultChartFileNameProvider(const QString &caption, const QString &filter);

// The save button: asks provider for a name and, unless the user cancelled, saves under it.
void saveChartThroughDialog(QCustomPlot *plot, QWidget *parent, const ChartFileNameProvider &provider);

// Writes the plot at its current size, scale 1, 96 dots per inch, under chartPngFileName(name).
// A file that cannot be written is reported to the user in a message box over parent; returns
// whether the image was written.
bool saveChartAsPng(QCustomPlot *plot, QWidget *parent, const QString &fileName);
