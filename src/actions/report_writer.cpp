#include "actions/report_writer.h"

namespace plk {

// Placeholders until the report action lands: each form is built there.
std::string ReportAsText(const ListReport&) { return {}; }
std::string ReportAsJson(const ListReport&) { return {}; }
std::string ReportAsCsv(const ListReport&) { return {}; }
std::string ReportAsHtml(const ListReport&) { return {}; }

}  // namespace plk
