#pragma once
// The comfort report documents: the workbook, the HTML report and the PDF report of one
// comfort analysis. The comfort page's export job gathers the sections as rows of typed values;
// these writers only lay them out, write the file at the path given and report progress.

#include "core/progress.h"
#include "core/time_model.h"

#include <Eigen/Core>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

namespace tavoline {

// A real that the documents show rounded, while a workbook keeps the whole number and only
// displays it so.
struct RoundedReal {
    double value = 0.0;
    int decimals = 0;
    bool explicit_sign = false;  // "+0.47", as PMV is shown
};

// A text the workbook and the CSV keep as written, which the documents show in words.
struct WordedText {
    QString value;
    QString shown;
};

using ReportValue = std::variant<QString, std::int64_t, double, RoundedReal, WordedText>;
using ReportRow = std::vector<ReportValue>;

struct ReportSection {
    QStringList headers;
    std::vector<ReportRow> rows;
};

struct ComfortReportContent {
    std::vector<std::pair<QString, ReportValue>> metadata;
    ReportSection scenarios;
    ReportSection point;  // at most one row
    ReportSection strategy_periods;
    ReportSection utci_periods;
    // The hourly table is made row by row as the workbook takes it: a year of rows is never
    // held at once.
    QStringList hourly_headers;
    std::int64_t hourly_count = 0;
    std::function<ReportRow(std::int64_t position)> hourly_row;
    // The scenario page's subtitle and the UTCI page's series, one value per analysed row, with
    // each row's EPW month, day and hour, drawn on the calendar year `calendar_year`.
    QString period;
    std::int64_t count = 0;
    IntColumn months, days, hours;
    int calendar_year = 2001;
    Eigen::ArrayXd utci_shade;
    Eigen::ArrayXd utci_sun;
    Eigen::ArrayXd utci_delta;
};

namespace comfort_report {

// Texts as they are, integers in decimal, reals (rounded ones too) in their shortest round-trip
// form ("22.0", "1e-05"), a real that is not finite as empty text.
QString value_text(const ReportValue& value);
// As value_text, but a rounded real with its decimals, "—" for a real that is not a number and a
// worded text in its words: what the HTML and PDF documents print.
QString shown_text(const ReportValue& value);

// Each writes the whole document at `path` (FileError on failure) and reports through
// `progress`, whose every report may raise TaskCancelled.
void write_xlsx(const QString& path, const ComfortReportContent& content, ProgressSink* progress = nullptr);
void write_html(const QString& path, const ComfortReportContent& content, ProgressSink* progress = nullptr);
void write_pdf(const QString& path, const ComfortReportContent& content, ProgressSink* progress = nullptr);

QByteArray html_document(const ComfortReportContent& content);

}  // namespace comfort_report
}  // namespace tavoline
