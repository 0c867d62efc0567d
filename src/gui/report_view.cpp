/*
 * Builds the report's widget tree once and then only refills it. The constructor creates the
 * title, buttons, tables and charts and ends by showing an empty report, so one filling path
 * serves the first display and later ones. SetReport stores the report first, because the filling
 * steps read it from report_. Labels come from texts split at "|" and picked by enum value. The
 * tables have no scroll bars of their own: their height is recomputed after each fill, and the one
 * scroll area moves them all.
 */
#include "gui/report_view.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "app/message_format.h"
#include "app/string_table.h"
#include "gui/bar_chart.h"
#include "wizard/qt_text.h"

namespace plk {
namespace {

// Row labels of the summary, in the order of kSummaryLabels' parts.
enum SummaryLabel {
  // TextPart uses these values as zero-based positions: kLinesLabel picks part 0 and kRolesLabel
  // part 17. A value added, removed or moved here must be matched in the text and in its
  // translations.
  kLinesLabel,
  kValidLabel,
  kInvalidLabel,
  kEmptyLabel,
  kNamedLabel,
  kBareLabel,
  kInternationalLabel,
  kDuplicatesLabel,
  kDistinctAddressesLabel,
  kDistinctDomainsLabel,
  kTopFiveShareLabel,
  kDedupeLabel,
  kCorrectChangeLabel,
  kCorrectFailLabel,
  kFilterLabel,
  kDomainsWithoutMailLabel,
  kLinesWithoutMailLabel,
  kRolesLabel,
};

// Parts of kReportSections.
enum Section {
  kDomainChartSection,
  kKindChartSection,
  kTopAddressesSection,
  kTopDomainsSection,
  kTopLevelDomainsSection,
  kRolesSection,
};

// Parts of kReportColumns.
enum Column {
  kAddressColumn,
  kDomainColumn,
  kTopLevelDomainColumn,
  kMailboxColumn,
  kLinesColumn,
  kShareColumn,
};

// Bars of the kind chart, in the order of kReportKinds' parts.
enum Kind { kValidKind, kInvalidKind, kDuplicateKind, kRepairableKind };

// Part `index` of a text whose parts are separated by "|". A language
// add-on's text with fewer parts falls back on the built-in one's.
QString TextPart(int id, int index) {
  auto part_of = [index](std::u16string_view text) -> std::optional<QString> {
    // split keeps empty parts, so "a||c" has three, and index 1 gives an empty text that counts as
    // present and does not reach the fallback.
    const QStringList parts = ToQString(text).split(QLatin1Char('|'));
    if (index < parts.size()) return parts[index];
    return std::nullopt;
  };
  if (auto part = part_of(LoadText(id))) return *part;
  return part_of(StringTable::BuiltIn(id)).value_or(QString());
}

QString Count(std::uint64_t value) { return QString::number(value); }

// `part` as a percentage of `whole`, one decimal; empty for an empty whole.
QString Share(double part, double whole) {
  // Written as a negated comparison so that a NaN whole is refused along with zero and negative
  // ones. With 25 of 200 the result is "12.5%".
  if (!(whole > 0) || !std::isfinite(part)) return QString();
  return QString::number(100.0 * part / whole, 'f', 1) + QLatin1Char('%');
}

// A tool tip that shows `text` as it is, whatever markup it looks like.
QString PlainToolTip(const QString& text) {
  // Qt guesses from a tool tip's text whether it is rich text. The wrapper forces that mode, and
  // the escaping makes angle brackets and ampersands in a name appear literally.
  return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

// The caller must put the returned item into a table, which then owns and deletes it. The flags
// leave out editing.
QTableWidgetItem* Item(const QString& text, Qt::Alignment alignment) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  return item;
}

QTableWidget* MakeTable(QWidget* parent, int columns, bool header) {
  auto* table = new QTableWidget(0, columns, parent);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  table->setTextElideMode(Qt::ElideMiddle);
  table->setWordWrap(false);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  table->setShowGrid(false);
  table->setAlternatingRowColors(true);
  table->horizontalHeader()->setVisible(header);
  // The general mode must be set first, since it applies to every column; the next line then lets
  // column 0 take the width the other columns leave.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table->horizontalHeader()->setHighlightSections(false);
  // The whole table is shown: the view around it scrolls.
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return table;
}

// Gives `table` the height of all its rows.
void FitHeight(QTableWidget* table) {
  int height = 2 * table->frameWidth();
  // isHidden tells whether the header was hidden on purpose; isVisible would also be false while
  // the window has not been shown yet, and the header's height would be missed.
  if (!table->horizontalHeader()->isHidden())
    height += table->horizontalHeader()->sizeHint().height();
  for (int row = 0; row < table->rowCount(); ++row) height += table->rowHeight(row);
  table->setFixedHeight(height);
}

QLabel* SectionTitle(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

ReportView::ReportView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reportView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("reportTitle"));
  // The list's path goes into this label, so Qt must not interpret it as markup.
  title_->setTextFormat(Qt::PlainText);
  // Without an explicit minimum, the label's own text would set the narrowest width of the view
  // and keep it from shrinking to where the title has to be elided.
  title_->setMinimumWidth(1);
  QFont title_font = title_->font();
  title_font.setBold(true);
  title_->setFont(title_font);

  save_html_ = new QPushButton(ToQString(LoadText(ids::kReportSaveHtml)), this);
  save_html_->setObjectName(QStringLiteral("reportSaveHtml"));
  // Inside a QDialog push buttons are auto-default, so without this Enter could start a save.
  save_html_->setAutoDefault(false);
  save_csv_ = new QPushButton(ToQString(LoadText(ids::kReportSaveCsv)), this);
  save_csv_->setObjectName(QStringLiteral("reportSaveCsv"));
  save_csv_->setAutoDefault(false);
  auto* head = new QHBoxLayout();
  head->addWidget(title_, 1);
  head->addWidget(save_html_);
  head->addWidget(save_csv_);
  layout->addLayout(head);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("reportScroll"));
  // The content follows the viewport's width, which is what makes the stretched name columns
  // shrink instead of running past the edge.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* content = new QWidget(scroll_);
  auto* column = new QVBoxLayout(content);

  summary_ = MakeTable(content, 3, false);
  summary_->setObjectName(QStringLiteral("reportSummary"));
  column->addWidget(summary_);

  domain_chart_title_ = SectionTitle(content, TextPart(ids::kReportSections, kDomainChartSection));
  column->addWidget(domain_chart_title_);
  domain_chart_ = new BarChart(content);
  domain_chart_->setObjectName(QStringLiteral("reportDomainChart"));
  column->addWidget(domain_chart_);
  column->addWidget(SectionTitle(content, TextPart(ids::kReportSections, kKindChartSection)));
  kind_chart_ = new BarChart(content);
  kind_chart_->setObjectName(QStringLiteral("reportKindChart"));
  column->addWidget(kind_chart_);

  struct TablePart {
    Section section;
    Column name_column;
    const char* object_name;
  };
  // Order matters: entry i fills table_titles_[i] and tables_[i], which table() and FillTable
  // index by the value of Table. The entries must therefore follow that enum and match the arrays'
  // length of four.
  const TablePart parts[] = {
      {kTopAddressesSection, kAddressColumn, "reportTopAddresses"},
      {kTopDomainsSection, kDomainColumn, "reportTopDomains"},
      {kTopLevelDomainsSection, kTopLevelDomainColumn, "reportTopLevelDomains"},
      {kRolesSection, kMailboxColumn, "reportRoles"},
  };
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    table_titles_[i] = SectionTitle(content, TextPart(ids::kReportSections, parts[i].section));
    column->addWidget(table_titles_[i]);
    tables_[i] = MakeTable(content, 3, true);
    tables_[i]->setObjectName(QString::fromLatin1(parts[i].object_name));
    tables_[i]->setHorizontalHeaderLabels({TextPart(ids::kReportColumns, parts[i].name_column),
                                           TextPart(ids::kReportColumns, kLinesColumn),
                                           TextPart(ids::kReportColumns, kShareColumn)});
    column->addWidget(tables_[i]);
  }
  column->addStretch(1);
  scroll_->setWidget(content);
  layout->addWidget(scroll_, 1);

  connect(save_html_, &QPushButton::clicked, this, [this] { emit saveRequested(Format::kHtml); });
  connect(save_csv_, &QPushButton::clicked, this, [this] { emit saveRequested(Format::kCsv); });
  SetReport(ListReport{});
}

QTableWidget* ReportView::table(Table table) const {
  return tables_[static_cast<std::size_t>(table)];
}

QPushButton* ReportView::save_button(Format format) const {
  return format == Format::kHtml ? save_html_ : save_csv_;
}

void ReportView::SetReport(ListReport report) {
  // Everything below reads report_, so the move comes first; FillTable also takes the base of its
  // shares from there, not from its arguments.
  report_ = std::move(report);
  ShowTitle();
  FillSummary();
  FillCharts();
  FillTable(Table::kTopAddresses, report_.top_addresses);
  FillTable(Table::kTopDomains, report_.top_domains);
  FillTable(Table::kTopLevelDomains, report_.top_level_domains);
  FillTable(Table::kRoles, report_.top_roles);
}

// Works from report_ and not from the label's text, which may already be shortened, so a wider
// window brings back more of the path.
void ReportView::ShowTitle() {
  const QString full = QString::fromStdU16String(
      FormatMessage(LoadText(ids::kReportWindowTitle), ToU16(QString::fromStdString(report_.list_path))));
  // A long path is elided in the middle, so that the list's name stays.
  title_->setText(title_->fontMetrics().elidedText(full, Qt::ElideMiddle, title_->width()));
  title_->setToolTip(PlainToolTip(full));
}

void ReportView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ShowTitle();
}

// Collects the rows first, because optional figures change their number, then sizes the table once
// and writes them. Shares are of all lines.
void ReportView::FillSummary() {
  const ListReport& r = report_;
  const double lines = static_cast<double>(r.lines);
  struct Row {
    SummaryLabel label;
    QString value;
    QString share;
  };
  std::vector<Row> rows;
  auto add_lines = [&](SummaryLabel label, std::uint64_t value) {
    rows.push_back({label, Count(value), Share(static_cast<double>(value), lines)});
  };
  rows.push_back({kLinesLabel, Count(r.lines), QString()});
  add_lines(kValidLabel, r.valid_lines);
  add_lines(kInvalidLabel, r.invalid_lines);
  add_lines(kEmptyLabel, r.empty_lines);
  add_lines(kNamedLabel, r.named_lines);
  add_lines(kBareLabel, r.bare_lines);
  // Tests whether the figure is there, not whether it is zero: a present 0 still gets its row, a
  // missing one gets none.
  if (r.international_lines) add_lines(kInternationalLabel, *r.international_lines);
  add_lines(kDuplicatesLabel, r.duplicate_lines);
  rows.push_back({kDistinctAddressesLabel, Count(r.distinct_addresses), QString()});
  rows.push_back({kDistinctDomainsLabel, Count(r.distinct_domains), QString()});
  // The share is already a fraction, so the whole is 1.0: 0.425 gives "42.5%". It stands in the
  // value column, with no second percentage.
  rows.push_back({kTopFiveShareLabel, Share(r.top5_domain_share, 1.0), QString()});
  add_lines(kDedupeLabel, r.dedupe_would_remove);
  add_lines(kCorrectChangeLabel, r.correct_would_change);
  add_lines(kCorrectFailLabel, r.correct_could_not_repair);
  if (r.filter_would_drop) add_lines(kFilterLabel, *r.filter_would_drop);
  if (r.domains_without_mail) {
    rows.push_back({kDomainsWithoutMailLabel, Count(*r.domains_without_mail), QString()});
  }
  if (r.lines_without_mail) add_lines(kLinesWithoutMailLabel, *r.lines_without_mail);
  add_lines(kRolesLabel, r.role_lines);

  summary_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    // The label is looked up by its enum value and not by the row, so a left-out optional row does
    // not shift the labels after it.
    const QString label = TextPart(ids::kReportSummaryLabels, rows[i].label);
    QTableWidgetItem* label_item = Item(label, Qt::AlignLeft);
    label_item->setToolTip(PlainToolTip(label));
    summary_->setItem(row, 0, label_item);
    summary_->setItem(row, 1, Item(rows[i].value, Qt::AlignRight));
    summary_->setItem(row, 2, Item(rows[i].share, Qt::AlignRight));
  }
  FitHeight(summary_);
}

void ReportView::FillCharts() {
  // The largest domains, largest first (the report lists them so; a tie keeps
  // the report's order).
  std::vector<ReportEntry> domains = report_.top_domains;
  std::stable_sort(domains.begin(), domains.end(),
                   [](const ReportEntry& a, const ReportEntry& b) { return a.lines > b.lines; });
  // Cut only after sorting; otherwise a large domain far down the list could be lost. Twelve
  // domains leave ten bars.
  if (domains.size() > kChartDomains) domains.resize(kChartDomains);
  std::vector<BarChart::Bar> bars;
  for (const ReportEntry& domain : domains) {
    bars.push_back({QString::fromStdString(domain.name), domain.lines, QColor()});
  }
  domain_chart_->SetBars(std::move(bars));
  domain_chart_title_->setVisible(!domains.empty());
  domain_chart_->setVisible(!domains.empty());

  auto kind = [](Kind k) { return TextPart(ids::kReportKinds, k); };
  // These four bars are set for every report, in the order of Kind; the chart stays visible even
  // when all counts are zero.
  kind_chart_->SetBars({
      {kind(kValidKind), report_.valid_lines, QColor(0x2e, 0x7d, 0x32)},
      {kind(kInvalidKind), report_.invalid_lines, QColor(0xc6, 0x28, 0x28)},
      {kind(kDuplicateKind), report_.duplicate_lines, QColor(0xef, 0x6c, 0x00)},
      {kind(kRepairableKind), report_.correct_would_change, QColor(0x15, 0x65, 0xc0)},
  });
}

void ReportView::FillTable(Table which, const std::vector<ReportEntry>& entries) {
  const std::size_t index = static_cast<std::size_t>(which);
  QTableWidget* table = tables_[index];
  // Shares here are of the valid lines, while the summary's are of all lines, so the same count
  // can show two percentages.
  const double valid = static_cast<double>(report_.valid_lines);
  // A list of junk may have a great many top-level domains: past
  // kMaxTableRows one last row "..." holds the lines of the rest (the saved
  // report has them all).
  const std::size_t shown = std::min(entries.size(), kMaxTableRows);
  // One extra row only when something is cut off: 200 entries give 200 rows, 250 give 201, the
  // last adding up entries 201 to 250.
  table->setRowCount(static_cast<int>(shown + (shown < entries.size() ? 1 : 0)));
  auto fill_row = [&](std::size_t row_index, const QString& name, std::uint64_t lines) {
    const int row = static_cast<int>(row_index);
    QTableWidgetItem* name_item = Item(name, Qt::AlignLeft);
    name_item->setToolTip(PlainToolTip(name));
    table->setItem(row, 0, name_item);
    table->setItem(row, 1, Item(Count(lines), Qt::AlignRight));
    table->setItem(row, 2, Item(Share(static_cast<double>(lines), valid), Qt::AlignRight));
  };
  for (std::size_t i = 0; i < shown; ++i) {
    fill_row(i, QString::fromStdString(entries[i].name), entries[i].lines);
  }
  if (shown < entries.size()) {
    std::uint64_t rest = 0;
    for (std::size_t i = shown; i < entries.size(); ++i) rest += entries[i].lines;
    fill_row(shown, QString(QChar(0x2026)), rest);
  }
  FitHeight(table);
  // A part with nothing in it (a list without role mailboxes) is left out.
  table_titles_[index]->setVisible(!entries.empty());
  table->setVisible(!entries.empty());
}

}  // namespace plk
