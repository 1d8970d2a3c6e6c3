#pragma once
// The PDF report's first page: the summary laid out by fractions of an A4 portrait page.

#include "charts/climate_report_content.h"
#include "charts/plot/figure.h"

#include <memory>

namespace tavoline::climate_report {

std::unique_ptr<plot::Figure> summary_figure(const ReportContent& content);

}  // namespace tavoline::climate_report
