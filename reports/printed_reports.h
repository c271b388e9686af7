// The four sales reports on the line printer: heading, one line per
// reported sale, totals section.
#pragma once

#include "reports/report_selection.h"

namespace kv {

// Report A: the sales of one customer.
void customerReportToPrinter(const ReportParametersRecord& parameters);
// Report B: the sales with taxes above 0.
void taxableSalesReport(const ReportParametersRecord& parameters);
// Report C: every sale, amount and taxes.
void salesTaxReport(const ReportParametersRecord& parameters);
// Report D: the sales without taxes.
void nonTaxableSalesReport(const ReportParametersRecord& parameters);

}  // namespace kv
