// ReportView: the list report (engine/list_report.h) in the progress window
// once a report job has ended - a summary table (lines, valid, invalid,
// empty, named and bare lines, duplicates and distinct addresses, domains and
// the share of the five largest, what remove duplicates, correct and the
// filter would do, mail domains when they were checked, role mailboxes), two
// bar charts (the largest domains; valid, invalid, duplicate and repairable
// lines), tables of the most repeated addresses, the domains, the top-level
// domains and the role mailboxes, and buttons to save the report as HTML
// and as CSV.
//
// The view shows a copy of the report it is given; names from the list are
// shown as plain text, never as markup. Its content scrolls vertically
// within the view's fixed height, and fits its width without a horizontal
// scroll bar (long names are elided in the middle; the full name is the tool
// tip; a table of more than kMaxTableRows entries ends in a row "..." with
// the lines of the rest). Saving is the owner's: the buttons emit
// saveRequested.
//
// Interface thread only, like any widget.
#ifndef PLK_GUI_REPORT_VIEW_H_
#define PLK_GUI_REPORT_VIEW_H_

#include <QWidget>

#include <cstddef>

#include "engine/list_report.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace plk {

class BarChart;

class ReportView : public QWidget {
  Q_OBJECT

 public:
  enum class Format { kHtml, kCsv };
  enum class Table { kTopAddresses, kTopDomains, kTopLevelDomains, kRoles };
  // Bars of the domain chart at most (the domain table has them all).
  static constexpr std::size_t kChartDomains = 10;
  // Rows of a top table at most; one more row "..." holds the lines of the
  // entries past them.
  static constexpr std::size_t kMaxTableRows = 200;

  explicit ReportView(QWidget* parent = nullptr);

  // Shows `report` (every part of the view is rebuilt).
  void SetReport(ListReport report);
  const ListReport& report() const { return report_; }

  // The parts of the view, for its owner and its tests.
  QLabel* title() const { return title_; }
  QTableWidget* summary_table() const { return summary_; }
  BarChart* domain_chart() const { return domain_chart_; }
  BarChart* kind_chart() const { return kind_chart_; }
  QTableWidget* table(Table table) const;
  QPushButton* save_button(Format format) const;
  QScrollArea* scroll_area() const { return scroll_; }

 signals:
  void saveRequested(plk::ReportView::Format format);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowTitle();
  void FillSummary();
  void FillCharts();
  void FillTable(Table which, const std::vector<ReportEntry>& entries);

  ListReport report_;
  QLabel* title_ = nullptr;
  QPushButton* save_html_ = nullptr;
  QPushButton* save_csv_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QTableWidget* summary_ = nullptr;
  QLabel* domain_chart_title_ = nullptr;
  BarChart* domain_chart_ = nullptr;
  BarChart* kind_chart_ = nullptr;
  QLabel* table_titles_[4] = {};
  QTableWidget* tables_[4] = {};
};

}  // namespace plk

#endif  // PLK_GUI_REPORT_VIEW_H_
