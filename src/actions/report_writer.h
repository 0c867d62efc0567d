// Report writers: a ListReport (engine/list_report.h) as an aligned plain-text
// table, as JSON, as CSV, and as one self-contained HTML page (inline SVG bar
// charts, no script, no outside resource). Each returns UTF-8 text.
//
// Pure functions, safe to call from any thread.
#ifndef PLK_ACTIONS_REPORT_WRITER_H_
#define PLK_ACTIONS_REPORT_WRITER_H_

#include <string>

#include "engine/list_report.h"

namespace plk {

std::string ReportAsText(const ListReport& report);
std::string ReportAsJson(const ListReport& report);
std::string ReportAsCsv(const ListReport& report);
std::string ReportAsHtml(const ListReport& report);

}  // namespace plk

#endif  // PLK_ACTIONS_REPORT_WRITER_H_
