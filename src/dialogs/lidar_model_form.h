#pragma once
// What the model editor and the read-only model view share: the catalogue of the maker's model
// codes, the window's style and its painted panel, and the editors whose events both watch.

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;

namespace lidarmodelform {

// The catalogue has 26 entries: 0 "unkown" (code -1), 1..21 the codes 1..21, 22..24 the codes
// 100..102, 25 the code 200.
constexpr int kCatalogueSize = 26;

// The model code of catalogue entry 'entry'; -1 for no entry (entry <= 0).
int codeForEntry(int entry);
// The catalogue entry that shows 'code': 0 for code 0, -1 for a code the catalogue lacks (-1 too).
int entryForCode(int code);
// Whether a model of that code has its zero-angle offset applied.
bool zeroCalibrationForCode(int code);
// Fills 'box' with the catalogue's names in entry order (which selects entry 0).
void fillCatalogue(QComboBox *box);

// The window's style sheet: borderless tool buttons with the close pictures, framed line edits,
// pictured push buttons and gray labels.
QString styleSheet();

// The white panel with a soft shadow, drawn over a translucent window.
void paintPanel(QWidget *window);

// The form is drawn for the Chinese texts; the English labels and items are wider. When the
// editor area's layout needs more than its designed width, the window grows by the difference:
// the editor area and the header band widen, and the widgets in 'keptRight' keep their distance
// from the right edge. Call it once the texts and items are in place.
void fitEditorArea(QWidget *window, QLabel *header, QWidget *editorArea, const QList<QWidget *> &keptRight);

// The thirteen editors that both dialogs watch: every editor of the form but the code spin box,
// the host field and the run-way box. 'Ui' is either dialog's generated form.
template <class Ui>
QList<QWidget *> watchedEditors(const Ui &ui) {
  return {ui.lidarNameLineEdit,   ui.baudrateBox,          ui.SampleRateBox,         ui.channelComboBox,
          ui.zeroCalibration,     ui.DefaultCodecomboBox,  ui.intensitycomboBox,     ui.IntensityBitcomboBox,
          ui.lidarTypecomboBox,   ui.intensityVercomboBox, ui.AzimuthOrigincomboBox, ui.lidarDTRBox,
          ui.secondLevelBox};
}

}  // namespace lidarmodelform
