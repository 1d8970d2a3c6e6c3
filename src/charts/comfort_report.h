#pragma once
// The comfort report documents: the workbook, the HTML report and the PDF report of one
// comfort analysis. The comfort page's export job gathers the sections as rows of typed values;
// these writers only lay them out, write the file at the path given and report progress.

#include "core/progress.h"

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

using ReportValue = std::variant<QString, std::int64_t, double>;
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
    // The scenario page's subtitle and the UTCI page's series, one value per analysed row.
    QString period;
    std::int64_t count = 0;
    Eigen::ArrayXd utci_shade;
    Eigen::ArrayXd utci_sun;
    Eigen::ArrayXd utci_delta;
};

namespace comfort_report {

// Texts as they are, integers in decimal, reals in their shortest round-trip form ("22.0",
// "1e-05", "nan", "inf").
QString value_text(const ReportValue& value);

// Each writes the whole document at `path` (FileError on failure) and reports through
// `progress`, whose every report may raise TaskCancelled.
void write_xlsx(const QString& path, const ComfortReportContent& content, ProgressSink* progress = nullptr);
void write_html(const QString& path, const ComfortReportContent& content, ProgressSink* progress = nullptr);
void write_pdf(const QString& path, const ComfortReportContent& content, ProgressSink* progress = nullptr);

QByteArray html_document(const ComfortReportContent& content);

}  // namespace comfort_report
}  // namespace tavoline
