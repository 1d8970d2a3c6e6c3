#include "ui/number_box.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolTip>

#include <cmath>
#include <type_traits>

namespace tavoline {

template <class Base>
RangeCheckedBox<Base>::RangeCheckedBox(QWidget* parent) : Base(parent) {
    // A number is taken when it is finished (Enter or leaving the box), never keystroke by
    // keystroke: typing 150 would pass through 1 and 15 and leave 15 behind as the value.
    this->setKeyboardTracking(false);
    // textEdited comes from typing only: a value set by the program is never a refusal.
    QObject::connect(this->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { on_edited(text); });
    QObject::connect(this, &QAbstractSpinBox::editingFinished, this, [this] { on_finished(); });
    // A new value, typed or set, ends the notice of the refused one.
    QObject::connect(this, &Base::valueChanged, this, [this] { clear(); });
}

template <class Base>
QString RangeCheckedBox<Base>::range_text() const {
    return QStringLiteral("%1 – %2%3").arg(this->textFromValue(this->minimum()), this->textFromValue(this->maximum()),
                                             this->suffix().trimmed().isEmpty() ? QString() : QStringLiteral(" ") + this->suffix().trimmed());
}

template <class Base>
QValidator::State RangeCheckedBox<Base>::validate(QString& input, int& pos) const {
    const QValidator::State state = Base::validate(input, pos);
    if (state != QValidator::Invalid) return state;
    // Kept as typed: the box then corrects it to the value it held, never to a shorter number.
    if (out_of_range(input)) return QValidator::Intermediate;
    // A sign the range cannot take starts a number all the same: -5 in a box from 1 must not read 5.
    const QString sign = number_text(input);
    return sign == u"-" || sign == u"+" ? QValidator::Intermediate : state;
}

template <class Base>
void RangeCheckedBox<Base>::changeEvent(QEvent* event) {
    Base::changeEvent(event);
    // A disabled box takes no number, and a new style (the theme) comes with the box's value
    // as it stands: the refusal of an earlier text no longer applies to either.
    const bool disabled = event->type() == QEvent::EnabledChange && !this->isEnabled();
    const bool restyled = event->type() == QEvent::StyleChange && !restyling_;
    if (disabled || restyled) clear();
}

template <class Base>
QString RangeCheckedBox<Base>::textFromValue(Value value) const {
    // The box sets its text from the value it holds whenever a value is set, also one equal to
    // it (a project holding the same pressure): the refusal shown is then no longer the news.
    // Its own reading of a typed text, and the range told, are no such setting.
    if (!taking_input_ && refused_.isEmpty() && !note_.isEmpty() && value == this->value()) {
        const_cast<RangeCheckedBox*>(this)->clear();
    }
    return Base::textFromValue(value);
}

template <class Base>
void RangeCheckedBox<Base>::keyPressEvent(QKeyEvent* event) {
    const QScopedValueRollback taking(taking_input_, true);
    Base::keyPressEvent(event);
}

template <class Base>
void RangeCheckedBox<Base>::focusOutEvent(QFocusEvent* event) {
    const QScopedValueRollback taking(taking_input_, true);
    Base::focusOutEvent(event);
}

template <class Base>
QString RangeCheckedBox<Base>::number_text(const QString& input) const {
    QString text = input;
    if (!this->prefix().isEmpty() && text.startsWith(this->prefix())) text.remove(0, this->prefix().size());
    if (!this->suffix().isEmpty() && text.endsWith(this->suffix())) text.chop(this->suffix().size());
    return text.trimmed();
}

template <class Base>
std::optional<double> RangeCheckedBox<Base>::out_of_range(const QString& input) const {
    const QString text = number_text(input);
    if (text.isEmpty()) return std::nullopt;
    int decimals = 0;
    if constexpr (std::is_same_v<Base, QDoubleSpinBox>) decimals = this->decimals();
    const QLocale locale = this->locale();
    // More decimals than the box keeps is another fault, which the box refuses as it always did.
    if (const qsizetype point = text.indexOf(locale.decimalPoint()); point >= 0 && text.size() - point - 1 > decimals) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    if (value >= double(this->minimum()) && value <= double(this->maximum())) return std::nullopt;
    return value;
}

template <class Base>
void RangeCheckedBox<Base>::on_edited(const QString& text) {
    if (out_of_range(text)) {
        refused_ = number_text(text);
        mark(true);
        tell(QStringLiteral("超出范围：%1").arg(range_text()));
    } else {
        clear();
    }
}

template <class Base>
void RangeCheckedBox<Base>::clear() {
    refused_.clear();
    if (!note_.isEmpty()) QToolTip::hideText();
    note_.clear();
    mark(false);
}

template <class Base>
void RangeCheckedBox<Base>::on_finished() {
    if (refused_.isEmpty()) return;
    const QString typed = refused_;
    refused_.clear();
    tell(QStringLiteral("已拒绝 %1：超出范围 %2，保留 %3").arg(typed, range_text(), this->text().trimmed()));
}

template <class Base>
void RangeCheckedBox<Base>::mark(bool out) {
    if (this->property(number_box::OUT_OF_RANGE).toBool() == out) return;
    // A balloon goes with the next click, so the marked box also says why when pointed at.
    if (out) {
        own_tip_ = this->toolTip();
    } else {
        this->setToolTip(own_tip_);
    }
    this->setProperty(number_box::OUT_OF_RANGE, out);
    restyling_ = true;
    this->style()->unpolish(this);
    this->style()->polish(this);
    restyling_ = false;
    this->update();
}

template <class Base>
void RangeCheckedBox<Base>::tell(const QString& note) {
    note_ = note;
    this->setToolTip(note);
    QToolTip::showText(this->mapToGlobal(QPoint(0, this->height())), note, this);
}

template class RangeCheckedBox<QDoubleSpinBox>;
template class RangeCheckedBox<QSpinBox>;

}  // namespace tavoline
