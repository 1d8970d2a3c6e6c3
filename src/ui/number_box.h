#pragma once
// The number boxes of every page. A plain spin box takes each keystroke's number as its value
// and drops the keystroke that would take its text out of range, so 150 typed into a box that
// ends at 60 reads 15 and is used as 15. These take a number once it is finished.
// These boxes keep what was typed, mark themselves and tell their range while the text lies
// outside it, and on Enter or leaving the box keep the value they held, still marked and saying
// that the typed one was refused, until a value is next set (an equal one too), the box is disabled or its
// style is set anew (a theme switch), whatever did it. They stay spin boxes of their
// base class to everything that reads them (project files, dirty tracking, style sheets).

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>

#include <optional>
#include <utility>

namespace tavoline {

namespace number_box {

// The dynamic property, true from typing a number outside the box's range until the box's
// value next changes; the style sheets draw such a box with a warning frame.
inline constexpr char OUT_OF_RANGE[] = "outOfRange";

}  // namespace number_box

template <class Base>
class RangeCheckedBox : public Base {
public:
    using Value = decltype(std::declval<const Base&>().value());

    explicit RangeCheckedBox(QWidget* parent = nullptr);

    // The note of the out-of-range text being typed or of the latest refusal (also the box's
    // tooltip while it is marked); empty once the value has changed since.
    const QString& range_note() const { return note_; }
    // "min – max unit" in the box's own number format.
    QString range_text() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void changeEvent(QEvent* event) override;
    // Every value the program sets passes here, an equal one too, which emits no valueChanged.
    QString textFromValue(Value value) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The typed text without prefix, suffix and surrounding blanks.
    QString number_text(const QString& input) const;
    // The typed text's number when it is one the box could show but lies outside its range.
    std::optional<double> out_of_range(const QString& input) const;
    void on_edited(const QString& text);
    void on_finished();
    void clear();
    void mark(bool out);
    void tell(const QString& note);

    QString refused_;  // the out-of-range text typed since the last accepted value
    QString note_;
    QString own_tip_;  // the tooltip the note stands in for
    bool restyling_ = false;  // the box's own polish for its mark, no new style
    bool taking_input_ = false;  // the box reading what was typed: a refusal is made, not ended
};

extern template class RangeCheckedBox<QDoubleSpinBox>;
extern template class RangeCheckedBox<QSpinBox>;

using NumberBox = RangeCheckedBox<QDoubleSpinBox>;
using WholeNumberBox = RangeCheckedBox<QSpinBox>;

}  // namespace tavoline
