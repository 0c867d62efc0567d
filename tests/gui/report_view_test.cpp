// The list report in the progress window: the view of a hand-filled report
// (its summary, charts and tables), jobs that end with and without a report,
// the two save buttons, and the layout at the window's fixed size.
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actions/action_table.h"
#include "actions/report_writer.h"
#include "app/app_settings.h"
#include "app/settings_store.h"
#include "app/text.h"
#include "gui/bar_chart.h"
#include "gui/progress_dialog.h"
#include "gui/report_view.h"
#include "test_support/fake_action.h"
#include "test_support/faulty_file_system.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteBytes;
using Rows = std::vector<std::vector<QString>>;

constexpr int kWaitMs = 30000;
constexpr int kSmallScreenHeight = 720;

// A report with every part filled; the domains are not in order, and one
// address looks like markup.
ListReport SampleReport() {
  ListReport r;
  r.list_path = "/lists/members.txt";
  r.lines = 1000;
  r.empty_lines = 20;
  r.valid_lines = 900;
  r.invalid_lines = 80;
  r.named_lines = 300;
  r.bare_lines = 600;
  r.international_lines = 4;
  r.duplicate_lines = 150;
  r.distinct_addresses = 750;
  r.top_addresses = {{"anna@example.com", 12}, {"bob@example.org", 7}, {"<b>carl</b>@x.net", 3}};
  r.distinct_domains = 40;
  const std::uint64_t sizes[] = {30, 250, 90, 10, 120, 60, 5, 200, 40, 70, 15, 1};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    r.top_domains.push_back({"domain" + std::to_string(i) + ".example", sizes[i]});
  }
  r.top_level_domains = {{"com", 600}, {"org", 200}, {"net", 100}};
  r.top5_domain_share = 0.7333;
  r.dedupe_would_remove = 150;
  r.correct_would_change = 45;
  r.correct_could_not_repair = 35;
  r.filter_would_drop = 25;
  r.domains_without_mail = 3;
  r.lines_without_mail = 9;
  r.role_lines = 33;
  r.top_roles = {{"info", 20}, {"admin", 13}};
  return r;
}

// A report that strains the layout: long names everywhere and hundreds of
// top-level domains.
ListReport LargeReport() {
  ListReport r = SampleReport();
  r.list_path = "/" + std::string(300, 'p') + "/list.txt";
  r.lines = 4000000000ull;
  r.valid_lines = 3999999999ull;
  for (ReportEntry& e : r.top_domains) e.name = std::string(120, 'd') + e.name;
  for (ReportEntry& e : r.top_addresses) e.name = std::string(150, 'a') + e.name;
  r.top_level_domains.clear();
  for (int i = 0; i < 300; ++i)
    r.top_level_domains.push_back({"tld" + std::to_string(i), 300u - i});
  return r;
}

Rows RowsOf(const QTableWidget& table) {
  Rows rows;
  for (int row = 0; row < table.rowCount(); ++row) {
    std::vector<QString> cells;
    for (int column = 0; column < table.columnCount(); ++column) {
      const QTableWidgetItem* item = table.item(row, column);
      cells.push_back(item != nullptr ? item->text() : QStringLiteral("<none>"));
    }
    rows.push_back(cells);
  }
  return rows;
}

QStringList LabelsOf(const BarChart& chart) {
  QStringList labels;
  for (const BarChart::Bar& bar : chart.bars()) labels << bar.label;
  return labels;
}

std::vector<std::uint64_t> ValuesOf(const BarChart& chart) {
  std::vector<std::uint64_t> values;
  for (const BarChart::Bar& bar : chart.bars()) values.push_back(bar.value);
  return values;
}

// A view alone, at the size the progress window gives it.
std::unique_ptr<ReportView> ShownView(ListReport report) {
  auto view = std::make_unique<ReportView>();
  view->resize(440, 380);
  view->SetReport(std::move(report));
  view->show();
  QCoreApplication::processEvents();
  return view;
}

}  // namespace

class ReportViewTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedEnv> tmpdir_;
  std::unique_ptr<MemorySettingsStore> store_;
  ActionRegistry actions_;
  QStringList errors_;
  QString save_path_;
  QString save_caption_;
  QStringList save_filters_;
  int save_asked_ = 0;

  // A dialog running the fake action `run` over the source (a report on it
  // for the fake report actions), or the standard action of `request`.
  std::unique_ptr<CProgressDialog> MakeDialog(ActionFunction run, Action action) {
    actions_ = testing::WithFakeReportAction(StandardActions(), run);
    JobRequest request;
    request.action = action;
    request.source = dir_->U16Path("source.txt");
    request.another_dest = true;
    request.destination = dir_->U16Path("result.txt");
    request.threads = 1;
    auto dialog = std::make_unique<CProgressDialog>(std::move(request), store_.get(), actions_);
    CProgressDialog::Interaction interaction;
    interaction.confirm_stop = [](QWidget*, const QString&) { return false; };
    interaction.choose_save_path = [this](QWidget*, const QString& caption, const QString&,
                                          const QStringList& filters, QString* selected) {
      ++save_asked_;
      save_caption_ = caption;
      save_filters_ = filters;
      if (!filters.isEmpty()) *selected = filters.first();
      return save_path_;
    };
    interaction.show_error = [this](QWidget*, const QString& message) { errors_ << message; };
    interaction.open_file = [](const QString&) { return true; };
    dialog->SetInteraction(std::move(interaction));
    return dialog;
  }

  std::unique_ptr<CProgressDialog> MakeReportDialog() {
    return MakeDialog(&testing::CopyLinesWithReport, testing::kFakeAction);
  }

  static bool WaitForEnd(CProgressDialog& dialog) {
    if (dialog.running()) {
      QEventLoop loop;
      connect(&dialog, &CProgressDialog::jobFinished, &loop, &QEventLoop::quit);
      QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
      loop.exec();
    }
    QCoreApplication::processEvents();
    return !dialog.running();
  }

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>();
    std::filesystem::create_directory(dir_->path() / "tmp");
    tmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", (dir_->path() / "tmp").string());
    store_ = std::make_unique<MemorySettingsStore>();
    // 7 lines: 1 empty, 1 invalid, 5 valid over 3 domains (x.com 3, y.org 1,
    // z.net 1).
    WriteBytes(dir_->path() / "source.txt",
               "a@x.com\r\n\r\nnot an address\r\nb@y.org\r\nc@x.com\r\nd@z.net\r\ne@x.com\r\n");
    errors_.clear();
    save_path_.clear();
    save_caption_.clear();
    save_filters_.clear();
    save_asked_ = 0;
  }

  void cleanup() {
    store_.reset();
    tmpdir_.reset();
    dir_.reset();
  }

  // Every number of the report is in the summary, with its share of the
  // lines; the parts a report may lack (international addresses, the
  // filter, mail domains) have rows only when it has them.
  void summaryShowsTheReportsNumbers() {
    auto view = ShownView(SampleReport());
    const Rows all = {
        {"Lines", "1000", ""},
        {"Valid lines", "900", "90.0%"},
        {"Invalid lines", "80", "8.0%"},
        {"Empty lines", "20", "2.0%"},
        {"Lines with a name", "300", "30.0%"},
        {"Bare addresses", "600", "60.0%"},
        {"International addresses", "4", "0.4%"},
        {"Duplicate lines", "150", "15.0%"},
        {"Distinct addresses", "750", ""},
        {"Distinct domains", "40", ""},
        {"Share of the 5 largest domains", "73.3%", ""},
        {"Remove duplicates would drop", "150", "15.0%"},
        {"Correct would change", "45", "4.5%"},
        {"Correct could not repair", "35", "3.5%"},
        {"The filter would drop", "25", "2.5%"},
        {"Domains that cannot receive mail", "3", ""},
        {"Lines whose domain cannot receive mail", "9", "0.9%"},
        {"Role mailboxes", "33", "3.3%"},
    };
    QCOMPARE(RowsOf(*view->summary_table()), all);

    ListReport without_options = SampleReport();
    without_options.international_lines.reset();
    without_options.filter_would_drop.reset();
    without_options.domains_without_mail.reset();
    without_options.lines_without_mail.reset();
    view->SetReport(without_options);
    Rows expected;
    for (const auto& row : all) {
      const QString label = row[0];
      if (label != "International addresses" && label != "The filter would drop" &&
          !label.contains("receive mail")) {
        expected.push_back(row);
      }
    }
    QCOMPARE(RowsOf(*view->summary_table()), expected);

    // An empty list: zeros, and no share of nothing.
    view->SetReport(ListReport{});
    const Rows empty = RowsOf(*view->summary_table());
    QCOMPARE(empty[0], (std::vector<QString>{"Lines", "0", ""}));
    QCOMPARE(empty[1], (std::vector<QString>{"Valid lines", "0", ""}));
    for (const auto& row : empty) QVERIFY2(!row[1].contains("nan"), qPrintable(row[0]));
  }

  // The domain chart has the ten largest domains, largest first, each bar as
  // long as its share of the largest; the kind chart its four bars in their
  // order. Bars of 0 are not drawn, and a chart of zeros draws none.
  void chartsHaveTheirBarsInOrder() {
    auto view = ShownView(SampleReport());
    const BarChart& domains = *view->domain_chart();
    QVERIFY(domains.isVisible());
    QCOMPARE(domains.bars().size(), ReportView::kChartDomains);
    QCOMPARE(ValuesOf(domains),
             (std::vector<std::uint64_t>{250, 200, 120, 90, 70, 60, 40, 30, 15, 10}));
    QCOMPARE(LabelsOf(domains).first(), QStringLiteral("domain1.example"));
    QCOMPARE(LabelsOf(domains).last(), QStringLiteral("domain3.example"));
    // Labels that fit are drawn whole.
    for (std::size_t i = 0; i < domains.bars().size(); ++i) {
      QCOMPARE(domains.ShownLabel(i), domains.bars()[i].label);
    }
    const double full = domains.BarRect(0).width();
    QVERIFY(full > 100);
    for (std::size_t i = 0; i < domains.bars().size(); ++i) {
      const QRect bar = domains.BarRect(i);
      QVERIFY(domains.rect().contains(bar));
      const double expected = full * static_cast<double>(domains.bars()[i].value) / 250.0;
      QVERIFY2(std::abs(bar.width() - expected) <= 1.5, qPrintable(QString::number(i)));
      if (i > 0) QVERIFY(bar.top() > domains.BarRect(i - 1).top());
    }

    const BarChart& kinds = *view->kind_chart();
    QCOMPARE(LabelsOf(kinds), (QStringList{"Valid", "Invalid", "Duplicate", "Repairable"}));
    QCOMPARE(ValuesOf(kinds), (std::vector<std::uint64_t>{900, 80, 150, 45}));
    for (std::size_t i = 0; i < kinds.bars().size(); ++i) {
      QCOMPARE(kinds.ShownLabel(i), kinds.bars()[i].label);
    }
    QVERIFY(kinds.BarRect(0).width() > kinds.BarRect(2).width());
    QVERIFY(kinds.BarRect(2).width() > kinds.BarRect(1).width());

    // An empty list: no domain chart, and kind bars of nothing.
    view->SetReport(ListReport{});
    QCoreApplication::processEvents();
    QVERIFY(!view->domain_chart()->isVisible());
    QCOMPARE(view->kind_chart()->bars().size(), std::size_t{4});
    for (std::size_t i = 0; i < 4; ++i) QVERIFY(view->kind_chart()->BarRect(i).isEmpty());
    QVERIFY(!view->grab().isNull());  // paints without dividing by zero
  }

  // The top tables list the report's entries with their share of the valid
  // lines; a part without entries is left out; names from the list are
  // plain text, in the cells, the tool tips and the title.
  void tablesListTheEntriesAsPlainText() {
    ListReport report = SampleReport();
    report.list_path = "<i>list</i>.txt";
    report.top_roles.clear();
    auto view = ShownView(report);
    QCOMPARE(RowsOf(*view->table(ReportView::Table::kTopAddresses)),
             (Rows{{"anna@example.com", "12", "1.3%"},
                   {"bob@example.org", "7", "0.8%"},
                   {"<b>carl</b>@x.net", "3", "0.3%"}}));
    QCOMPARE(RowsOf(*view->table(ReportView::Table::kTopLevelDomains)),
             (Rows{{"com", "600", "66.7%"}, {"org", "200", "22.2%"}, {"net", "100", "11.1%"}}));
    QCOMPARE(view->table(ReportView::Table::kTopDomains)->rowCount(), 12);
    QCOMPARE(view->table(ReportView::Table::kTopDomains)->horizontalHeaderItem(0)->text(),
             QStringLiteral("Domain"));
    QVERIFY(view->table(ReportView::Table::kTopDomains)->isVisible());
    QVERIFY(!view->table(ReportView::Table::kRoles)->isVisible());

    QCOMPARE(view->table(ReportView::Table::kTopAddresses)->item(2, 0)->toolTip(),
             QStringLiteral("<qt>&lt;b&gt;carl&lt;/b&gt;@x.net</qt>"));
    QCOMPARE(view->title()->textFormat(), Qt::PlainText);
    QCOMPARE(view->title()->text(), QStringLiteral("List report: <i>list</i>.txt"));
    QCOMPARE(view->title()->toolTip(),
             QStringLiteral("<qt>List report: &lt;i&gt;list&lt;/i&gt;.txt</qt>"));

    // A great many top-level domains: the first ones, and the rest in one row.
    report.top_level_domains.clear();
    std::uint64_t rest = 0;
    for (std::size_t i = 0; i < 5000; ++i) {
      report.top_level_domains.push_back({"t" + std::to_string(i), 5000 - i});
      if (i >= ReportView::kMaxTableRows) rest += 5000 - i;
    }
    view->SetReport(report);
    const Rows tlds = RowsOf(*view->table(ReportView::Table::kTopLevelDomains));
    QCOMPARE(tlds.size(), ReportView::kMaxTableRows + 1);
    QCOMPARE(tlds[ReportView::kMaxTableRows - 1][0],
             QString::fromStdString("t" + std::to_string(ReportView::kMaxTableRows - 1)));
    QCOMPARE(tlds.back()[0], QString(QChar(0x2026)));
    QCOMPARE(tlds.back()[1], QString::number(rest));
  }

  // A job that leaves a report ends with the view shown, the window grown
  // by it, the report's numbers in it; the log is still there.
  void reportJobEndsWithTheViewShown() {
    auto dialog = MakeReportDialog();
    int running_height = 0;
    connect(dialog.get(), &CProgressDialog::progressChanged, dialog.get(), [&](int) {
      if (running_height == 0) running_height = dialog->height();
    });
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));
    QVERIFY(dialog->job_result());
    ReportView* view = dialog->report_view();
    QVERIFY(view->isVisible());
    QVERIFY(running_height > 0);
    QVERIFY(dialog->height() >= running_height + view->height());
    const Rows summary = RowsOf(*view->summary_table());
    QCOMPARE(summary[0], (std::vector<QString>{"Lines", "7", ""}));
    QCOMPARE(summary[1], (std::vector<QString>{"Valid lines", "5", "71.4%"}));
    QCOMPARE(summary[2], (std::vector<QString>{"Invalid lines", "1", "14.3%"}));
    QCOMPARE(summary[3], (std::vector<QString>{"Empty lines", "1", "14.3%"}));
    QCOMPARE(LabelsOf(*view->domain_chart()), (QStringList{"x.com", "y.org", "z.net"}));
    QCOMPARE(ValuesOf(*view->domain_chart()), (std::vector<std::uint64_t>{3, 1, 1}));
    QVERIFY(dialog->folded());
    Control(*dialog, CProgressDialog::kFoldButton)->click();
    QVERIFY(dialog->findChild<QPlainTextEdit*>(QStringLiteral("ctl521"))->isVisible());
    QVERIFY(view->isVisible());
    QVERIFY(Control(*dialog, CProgressDialog::kCloseButton)->isEnabled());
  }

  // A job without a report leaves the window as it always was; a report job
  // that fails shows no report (it may be partial), only the log's reason.
  void noReportWithoutACompleteReportJob_data() {
    QTest::addColumn<bool>("fake_report");
    QTest::newRow("remove duplicates") << false;
    QTest::newRow("report job that fails") << true;
  }

  void noReportWithoutACompleteReportJob() {
    QFETCH(bool, fake_report);
    auto dialog = fake_report
                      ? MakeDialog(&testing::ReportThenFail, testing::kFakeAction)
                      : MakeDialog(&testing::CopyLinesWithReport, Action::kRemoveDuplicates);
    dialog->show();
    QCoreApplication::processEvents();
    const QSize at_start = dialog->size();
    QVERIFY(WaitForEnd(*dialog));
    QCOMPARE(dialog->job_result(), !fake_report);
    QVERIFY(!dialog->report_view()->isVisible());
    QCOMPARE(dialog->folded(), !fake_report);
    if (!fake_report) QCOMPARE(dialog->size(), at_start);
  }

  // Save as HTML and Save as CSV write the writers' text through the
  // replacing path, with the extension of the chosen filter; a failed save
  // names the file and the reason and leaves an old file as it was; Cancel
  // writes nothing.
  void saveButtonsWriteTheReport() {
    auto dialog = MakeReportDialog();
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));
    ReportView* view = dialog->report_view();
    const ListReport& report = view->report();
    QPushButton* html = view->save_button(ReportView::Format::kHtml);
    QPushButton* csv = view->save_button(ReportView::Format::kCsv);
    QCOMPARE(html->text(), QStringLiteral("Save as HTML..."));
    QCOMPARE(csv->text(), QStringLiteral("Save as CSV..."));

    save_path_ = QString::fromStdString((dir_->path() / "report").string());
    html->click();
    QCOMPARE(save_caption_, QStringLiteral("Save as HTML..."));
    QCOMPARE(save_filters_, (QStringList{"HTML page (*.html)", "All files (*.*)"}));
    QVERIFY(std::filesystem::exists(dir_->path() / "report.html"));
    QCOMPARE(ReadBytes(dir_->path() / "report.html"), ReportAsHtml(report));

    WriteBytes(dir_->path() / "report.csv", "an older report");
    csv->click();
    QCOMPARE(save_filters_, (QStringList{"CSV file (*.csv)", "All files (*.*)"}));
    QCOMPARE(ReadBytes(dir_->path() / "report.csv"), ReportAsCsv(report));
    QVERIFY(errors_.isEmpty());
    // The folder is remembered, as Save Log's.
    QCOMPARE(AppSettings(store_.get()).GetProfileString("ProgressPageDialog", "LastDir"),
             PathToUtf16(dir_->path()));

    save_path_ = QString::fromStdString((dir_->path() / "missing" / "report.csv").string());
    csv->click();
    QCOMPARE(errors_, QStringList{QStringLiteral("Unable to save the report to:\r\n") + save_path_ +
                                  QStringLiteral("\r\nNo such file or directory")});

    // Any failing step of the write leaves the old file and nothing beside it.
    const std::filesystem::path kept = dir_->path() / "kept" / "report.csv";
    std::filesystem::create_directory(kept.parent_path());
    save_path_ = QString::fromStdString(kept.string());
    int failures = 0;
    bool saved = false;
    for (int call = 1; call < 60 && !saved; ++call) {
      WriteBytes(kept, "the old report");
      errors_.clear();
      testing::FaultyFileSystem faulty;
      faulty.counting = true;
      faulty.fail_call = call;
      faulty.fail_error = EIO;
      dialog->SetFileSystem(&faulty);
      csv->click();
      dialog->SetFileSystem(nullptr);
      saved = faulty.calls < call;
      if (!errors_.isEmpty()) {
        ++failures;
        QVERIFY2(errors_[0].endsWith(save_path_ + QStringLiteral("\r\nInput/output error")),
                 qPrintable(errors_[0]));
        QCOMPARE(ReadBytes(kept), std::string("the old report"));
      }
      QCOMPARE(std::distance(std::filesystem::directory_iterator(kept.parent_path()),
                             std::filesystem::directory_iterator()),
               1);
    }
    QVERIFY(saved);
    QVERIFY(failures > 0);
    QCOMPARE(ReadBytes(kept), ReportAsCsv(report));

    // Cancel: nothing written, nothing said.
    errors_.clear();
    save_path_.clear();
    const int asked = save_asked_;
    html->click();
    QCOMPARE(save_asked_, asked + 1);
    QVERIFY(errors_.isEmpty());
  }

  // At the window's fixed size, folded and unfolded, with long names and
  // many rows: the window fits the screen, the view and its buttons are
  // inside it, nothing needs a horizontal scroll bar, the numbers and the
  // labels of the summary are not cut, and the rest scrolls vertically.
  void layoutAtTheFixedSize() {
    auto dialog = MakeReportDialog();
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));
    ReportView* view = dialog->report_view();
    view->SetReport(LargeReport());
    for (bool unfold : {false, true}) {
      if (unfold) Control(*dialog, CProgressDialog::kFoldButton)->click();
      QCoreApplication::processEvents();
      const QString trace = unfold ? QStringLiteral("unfolded") : QStringLiteral("folded");
      QCOMPARE(dialog->size(), dialog->minimumSize());
      const QRect screen = dialog->screen()->availableGeometry();
      // Also on a screen of 768 lines less a panel.
      QVERIFY2(dialog->frameGeometry().height() <= std::min(screen.height(), kSmallScreenHeight),
               qPrintable(trace));
      QVERIFY(
          dialog->rect().contains(QRect(view->mapTo(dialog.get(), QPoint(0, 0)), view->size())));
      for (auto format : {ReportView::Format::kHtml, ReportView::Format::kCsv}) {
        QPushButton* button = view->save_button(format);
        QVERIFY(button->isVisible());
        QVERIFY(view->rect().contains(button->geometry()));
        QVERIFY(button->width() >= button->sizeHint().width());
        QVERIFY(!button->geometry().intersects(view->title()->geometry()));
      }
      QVERIFY(view->title()->width() > 50);
      QVERIFY(view->title()->text().endsWith(QStringLiteral("list.txt")));

      QScrollArea* scroll = view->scroll_area();
      QVERIFY(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width());
      QCOMPARE(scroll->widget()->width(), scroll->viewport()->width());
      QVERIFY(scroll->widget()->height() > scroll->viewport()->height());  // it scrolls
      QVERIFY(scroll->verticalScrollBar()->isVisible());

      QTableWidget* summary = view->summary_table();
      int columns = 0;
      for (int c = 0; c < 3; ++c) columns += summary->columnWidth(c);
      QVERIFY(columns <= summary->viewport()->width());
      const QFontMetrics metrics = summary->fontMetrics();
      for (int row = 0; row < summary->rowCount(); ++row) {
        for (int c = 0; c < 3; ++c) {
          const QString text = summary->item(row, c)->text();
          QVERIFY2(metrics.horizontalAdvance(text) < summary->columnWidth(c), qPrintable(text));
        }
        QCOMPARE(summary->rowHeight(row) > metrics.height(), true);
      }
      QVERIFY(summary->height() >= summary->rowCount() * summary->rowHeight(0));
      for (BarChart* chart : {view->domain_chart(), view->kind_chart()}) {
        QVERIFY(chart->width() >= chart->minimumSizeHint().width());
        QVERIFY(chart->height() >= chart->sizeHint().height());
      }
      // A long domain is elided in its row, not drawn over the bars.
      QVERIFY(view->domain_chart()->ShownLabel(0).contains(QChar(0x2026)));
      QVERIFY(view->domain_chart()->BarRect(0).left() < view->domain_chart()->width() / 2 + 10);
      QTableWidget* tlds = view->table(ReportView::Table::kTopLevelDomains);
      QCOMPARE(tlds->rowCount(), static_cast<int>(ReportView::kMaxTableRows) + 1);
      QVERIFY(tlds->height() >= tlds->rowCount() * tlds->rowHeight(0));
    }
  }

 private:
  static QPushButton* Control(CProgressDialog& dialog, int id) {
    return dialog.findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id));
  }
};

}  // namespace plk

QTEST_MAIN(plk::ReportViewTest)
#include "report_view_test.moc"
