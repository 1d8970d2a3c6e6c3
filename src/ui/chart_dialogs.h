#pragma once
// The navigation toolbar's dialogs: the figure's subplot margins, and one axes' title, labels
// and limits. Each takes the interface language current when it is built.

#include "charts/plot/figure.h"

#include <QDialog>
#include <QMap>
#include <QString>

class QDoubleSpinBox;
class QLineEdit;

namespace tavoline {

class FigureCanvas;
class NavigationToolbar;

// Edits left, bottom, right, top, wspace and hspace live: every change applies to the figure
// and redraws; Reset returns to the values found at opening.
class SubplotAdjustDialog : public QDialog {
    Q_OBJECT
public:
    SubplotAdjustDialog(FigureCanvas* canvas, QWidget* parent = nullptr);

    // "left", "bottom", "right", "top", "wspace", "hspace"
    QDoubleSpinBox* spinbox(const QString& key) const { return spinboxes_.value(key); }
    const plot::SubplotParams& defaults() const { return defaults_; }
    void reset();

private:
    void on_value_changed();

    FigureCanvas* canvas_;
    plot::SubplotParams defaults_;
    QMap<QString, QDoubleSpinBox*> spinboxes_;
};

// Edits the title, the axis labels and the limits of one axes. Limits apply as typed, so a
// low limit above the high one reverses the axis.
class AxisRangeDialog : public QDialog {
    Q_OBJECT
public:
    // `toolbar` may be none; with one, Apply records the new view in its history.
    AxisRangeDialog(plot::Axes* axes, FigureCanvas* canvas, NavigationToolbar* toolbar, QWidget* parent = nullptr);

    void apply();

    QLineEdit* ed_title = nullptr;
    QLineEdit* ed_xlabel = nullptr;
    QLineEdit* ed_ylabel = nullptr;
    QDoubleSpinBox* sp_x0 = nullptr;
    QDoubleSpinBox* sp_x1 = nullptr;
    QDoubleSpinBox* sp_y0 = nullptr;
    QDoubleSpinBox* sp_y1 = nullptr;

private:
    plot::Axes* axes_;
    FigureCanvas* canvas_;
    NavigationToolbar* toolbar_;
};

}  // namespace tavoline
