#include "charts/comfort_report.h"

#include "core/text_format.h"

namespace tavoline::comfort_report {

QString value_text(const ReportValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return QString::number(*integer);
    return QString::fromStdString(text_format::py_repr(std::get<double>(value)));
}

}  // namespace tavoline::comfort_report
