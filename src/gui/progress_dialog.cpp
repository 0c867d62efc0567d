#include "gui/progress_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "actions/report_writer.h"
#include "app/app_settings.h"
#include "app/data_files.h"
#include "app/file_system.h"
#include "app/message_format.h"
#include "app/replacing_file.h"
#include "app/string_table.h"
#include "app/system_reason.h"
#include "app/text.h"
#include "engine/folders.h"
#include "engine/job_request.h"
#include "gui/file_filter.h"
#include "lists/code_page.h"
#include "wizard/desktop_calls.h"
#include "wizard/page_controls.h"
#include "wizard/qt_text.h"

namespace plk {
namespace {

constexpr int kPleaseWaitText = 122;
constexpr int kLessText = 165;
constexpr int kSaveFailedText = 175;
constexpr int kLogFilterText = 176;
constexpr int kSaveLogCaptionText = 177;
constexpr int kMoreText = 179;
constexpr int kAbortedText = 189;
constexpr int kStopQuestionText = 235;
constexpr int kLinesLeftOutText = 422;

// The log box shows the first kHeadLines messages of a run and its last
// kTailLines; what lies between is left out with a line that says how much
// (the run's log file, behind View Log and Save Log, keeps every line). The
// box is redrawn at most every kRedrawMs while the job runs, and only while
// it is unfolded (folded, at the unfolding).
constexpr std::size_t kHeadLines = 200;
constexpr std::size_t kTailLines = 3000;
constexpr int kRedrawMs = 250;
constexpr int kLogPullMs = 50;
constexpr std::size_t kCopyChunk = 1 << 16;

constexpr char kSaveLogSection[] = "ProgressPageDialog";
constexpr char kLastDirName[] = "LastDir";
// Tries at a fresh log-file name when the name drawn is taken.
constexpr int kLogFileAttempts = 32;
// The width of the dialog's content, folded or not.
constexpr int kContentWidth = 440;
// The height of the list report's view (its content scrolls within it).
constexpr int kReportHeight = 340;

QIcon LoadIcon(const char* picture, QStyle::StandardPixmap fallback, const QStyle* style) {
  const std::filesystem::path path = FindDataFile(picture);
  if (!path.empty()) {
    QIcon icon(QString::fromStdString(path.string()));
    if (!icon.isNull()) return icon;
  }
  return style->standardIcon(fallback);
}

QString ShownText(std::u16string_view text) {
  QString shown = QString::fromStdU16String(std::u16string(text));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

CProgressDialog::Interaction DefaultInteraction() {
  CProgressDialog::Interaction interaction;
  interaction.confirm_stop = [](QWidget* parent, const QString& question) {
    const QString title = parent != nullptr ? parent->windowTitle() : QString();
    return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  interaction.choose_save_path = [](QWidget* parent, const QString& caption, const QString& folder,
                                    const QStringList& filters, QString* selected_filter) {
    QFileDialog dialog(parent, caption, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // A name typed without extension gets the selected filter's (the first
    // filter's for "All files"), so that the dialog's own question before
    // replacing a file is about the right name.
    const QString first_suffix = filters.isEmpty() ? QString() : FilterSuffix(filters.first());
    auto suffix_of = [first_suffix](const QString& filter) {
      const QString suffix = FilterSuffix(filter);
      if (!suffix.isEmpty()) return suffix;
      return first_suffix.isEmpty() ? QStringLiteral("log") : first_suffix;
    };
    if (!filters.isEmpty()) {
      dialog.selectNameFilter(filters.first());
      dialog.setDefaultSuffix(suffix_of(filters.first()));
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffix_of](const QString& filter) {
                       dialog.setDefaultSuffix(suffix_of(filter));
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    if (selected_filter != nullptr) *selected_filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().first();
  };
  interaction.show_error = [](QWidget* parent, const QString& message) {
    const QString title = parent != nullptr ? parent->windowTitle() : QString();
    QMessageBox::critical(parent, title, message);
  };
  interaction.open_file = [](const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    return OpenUrlWatched(url, [url] { ShowMessage(nullptr, CannotOpenText(url)); });
  };
  return interaction;
}

// Copies the bytes of `from` into `to` (opened for writing); 0 or an errno.
int CopyInto(FileSystem& fs, const std::filesystem::path& from,
             const std::function<int(const void*, std::size_t)>& write) {
  int error = 0;
  std::unique_ptr<FileHandle> source = fs.Open(from, O_RDONLY, 0, &error);
  if (source == nullptr) return error != 0 ? error : EIO;
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    const long got = source->Read(buffer.data(), buffer.size(), &error);
    if (got < 0) return error != 0 ? error : EIO;
    if (got == 0) break;
    if (const int written = write(buffer.data(), static_cast<std::size_t>(got)); written != 0) {
      return written;
    }
  }
  return source->Close();
}

}  // namespace

// The job's reporter: forwards each report to the dialog on the interface
// thread and waits until the dialog has handled it. The texts are only valid
// during the report, which the blocking call covers.
class CProgressDialog::Reporter : public JobReporter {
 public:
  explicit Reporter(CProgressDialog* dialog) : dialog_(dialog) {}

  void OnJobProgress(int percent) override {
    Call([this, percent] { dialog_->OnJobProgress(percent); });
  }
  void OnJobFinished() override {
    Call([this] { dialog_->OnJobFinished(); });
    finished_.store(true, std::memory_order_release);
  }
  // Log messages do not wait for the dialog: a job may log a line for every
  // line of its list, and a round trip to the interface thread for each would
  // cost far more than the job itself. They are queued; the dialog takes them
  // in batches on a timer, and always before the next progress, status or
  // finished report.
  void OnJobLog(std::u16string_view text, bool detail) override {
    if (detail) return;  // detail lines go to the log file only
    if (QThread::currentThread() == dialog_->thread()) {
      dialog_->OnJobLog(text, false);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pending_text_.append(text);
    pending_ends_.push_back(pending_text_.size());
  }
  void OnJobStatus(std::u16string_view text) override {
    Call([this, text] { dialog_->OnJobStatus(text); });
  }

  // True once the finished report has been handled: no report follows.
  bool finished() const { return finished_.load(std::memory_order_acquire); }

  // Shows the queued log messages (interface thread). The dialog takes the
  // queue's buffers over; the worker starts new ones.
  void ShowPending() {
    std::u16string texts;
    std::vector<std::size_t> ends;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pending_ends_.empty()) return;
      texts.swap(pending_text_);
      ends.swap(pending_ends_);
    }
    dialog_->OnJobLogs(std::move(texts), std::move(ends));
  }

 private:
  template <typename Function>
  void Call(Function function) {
    if (QThread::currentThread() == dialog_->thread()) {
      // A job run on the interface thread itself (never in the program, but
      // a blocking call to one's own thread would never return).
      function();
      return;
    }
    QMetaObject::invokeMethod(
        dialog_,
        [this, &function] {
          ShowPending();
          function();
        },
        Qt::BlockingQueuedConnection);
  }

  CProgressDialog* dialog_;
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  // The queued messages, one after the other, and where each ends.
  std::u16string pending_text_;
  std::vector<std::size_t> pending_ends_;
};

CProgressDialog::CProgressDialog(SettingsStore* store, const ActionRegistry& actions,
                                 QWidget* parent)
    : CProgressDialog(ReadJobRequest(*store), store, actions, parent) {}

CProgressDialog::CProgressDialog(JobRequest job_request, SettingsStore* store,
                                 const ActionRegistry& actions, QWidget* parent)
    : QDialog(parent),
      job_request_(std::move(job_request)),
      store_(store),
      actions_(actions),
      interaction_(DefaultInteraction()) {
  // A caption and no close box: the dialog is closed with Close only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(ControlText(kDialogId, 0, u"Processing the mailing list..."));
  BuildWidgets();
  SetFolded(true);
  redraw_timer_ = new QTimer(this);
  redraw_timer_->setSingleShot(true);
  redraw_timer_->setInterval(kRedrawMs);
  connect(redraw_timer_, &QTimer::timeout, this, [this] { ShowLog(); });
  // Takes the queued log messages while the job runs.
  log_pull_timer_ = new QTimer(this);
  log_pull_timer_->setInterval(kLogPullMs);
  connect(log_pull_timer_, &QTimer::timeout, this, [this] {
    if (reporter_ != nullptr) reporter_->ShowPending();
  });
}

CProgressDialog::~CProgressDialog() {
  closing_ = true;
  if (job_ != nullptr) {
    // The program is ending while the job runs: stop it.
    if (running_) {
      job_->RequestStop();
      job_->SetPaused(false);
    }
    // The worker waits in each report until it is handled, so serve its
    // remaining reports here until the last one has returned; then it ends.
    while (!reporter_->finished()) {
      QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    job_.reset();
  }
  log_reporter_.reset();  // closes a log file that no job finished
  DeleteLogFile();
}

void CProgressDialog::SetInteraction(Interaction interaction) {
  Interaction defaults = DefaultInteraction();
  if (!interaction.confirm_stop) interaction.confirm_stop = defaults.confirm_stop;
  if (!interaction.choose_save_path) interaction.choose_save_path = defaults.choose_save_path;
  if (!interaction.show_error) interaction.show_error = defaults.show_error;
  if (!interaction.open_file) interaction.open_file = defaults.open_file;
  interaction_ = std::move(interaction);
}

void CProgressDialog::BuildWidgets() {
  auto* main_layout = new QVBoxLayout(this);
  // The dialog takes the size its content asks for, so folding the log area
  // away shrinks it and unfolding grows it, keeping its width.
  main_layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* top = new QWidget(this);
  top->setFixedWidth(kContentWidth);
  auto* grid = new QGridLayout(top);
  grid->setContentsMargins(0, 0, 0, 0);

  status_ = new QLabel(top);
  status_->setObjectName(ControlName(kStatusLine));
  status_->setText(ToQString(LoadText(kPleaseWaitText)));
  status_->setTextFormat(Qt::PlainText);
  status_->setMinimumWidth(1);
  grid->addWidget(status_, 0, 0);

  progress_ = new QProgressBar(top);
  progress_->setObjectName(ControlName(kProgressBar));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  grid->addWidget(progress_, 1, 0);

  const QStyle* style = this->style();
  running_icon_ = LoadIcon("pictures/pause.png", QStyle::SP_MediaPause, style);
  paused_icon_ = LoadIcon("pictures/resume.png", QStyle::SP_MediaPlay, style);

  auto make_icon_button = [top](int control, const QString& text, const QIcon& icon) {
    auto* button = new QToolButton(top);
    button->setObjectName(ControlName(control));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(QSize(44, 40));
    button->setToolTip(text);
    button->setAccessibleName(text);
    return button;
  };
  pause_ =
      make_icon_button(kPauseButton, ControlText(kDialogId, kPauseButton, u"Pause"), running_icon_);
  pause_->setCheckable(true);
  stop_ = make_icon_button(kStopButton, ControlText(kDialogId, kStopButton, u"Stop"),
                           LoadIcon("pictures/stop.png", QStyle::SP_MediaStop, style));
  auto* icon_row = new QHBoxLayout();
  icon_row->setSpacing(4);
  icon_row->addWidget(pause_);
  icon_row->addWidget(stop_);
  grid->addLayout(icon_row, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);

  close_ = new QPushButton(ControlText(kDialogId, kCloseButton, u"Close"), top);
  close_->setObjectName(ControlName(kCloseButton));
  close_->setDefault(true);
  close_->setEnabled(false);
  fold_ = new QPushButton(ToQString(LoadText(kMoreText)), top);
  fold_->setObjectName(ControlName(kFoldButton));
  fold_->setAutoDefault(false);
  auto* close_row = new QHBoxLayout();
  close_row->addStretch(1);
  close_row->addWidget(close_);
  grid->addLayout(close_row, 2, 0);
  grid->addWidget(fold_, 2, 1);
  grid->setColumnStretch(0, 1);
  main_layout->addWidget(top);

  report_view_ = new ReportView(this);
  report_view_->setFixedSize(kContentWidth, kReportHeight);
  report_view_->hide();
  main_layout->addWidget(report_view_);
  connect(report_view_, &ReportView::saveRequested, this,
          [this](ReportView::Format format) { OnSaveReport(format); });

  log_area_ = new QWidget(this);
  log_area_->setFixedWidth(kContentWidth);
  auto* log_layout = new QVBoxLayout(log_area_);
  log_layout->setContentsMargins(0, 0, 0, 0);
  log_box_ = new QPlainTextEdit(log_area_);
  log_box_->setObjectName(ControlName(kLogBox));
  log_box_->setReadOnly(true);
  // Long lines (a kept temporary file's path) wrap, also where they have no
  // blank, so that all of every line is in view.
  log_box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  log_box_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  log_box_->setMinimumHeight(200);
  log_layout->addWidget(log_box_);
  view_log_ = new QPushButton(ControlText(kDialogId, kViewLogButton, u"View Log"), log_area_);
  view_log_->setObjectName(ControlName(kViewLogButton));
  view_log_->setAutoDefault(false);
  view_log_->setEnabled(false);
  save_log_ = new QPushButton(ControlText(kDialogId, kSaveLogButton, u"Save Log"), log_area_);
  save_log_->setObjectName(ControlName(kSaveLogButton));
  save_log_->setAutoDefault(false);
  save_log_->setEnabled(false);
  auto* log_buttons = new QHBoxLayout();
  log_buttons->addStretch(1);
  log_buttons->addWidget(view_log_);
  log_buttons->addWidget(save_log_);
  log_layout->addLayout(log_buttons);
  main_layout->addWidget(log_area_);

  connect(pause_, &QToolButton::clicked, this, [this] { OnPause(); });
  connect(stop_, &QToolButton::clicked, this, [this] { OnStop(); });
  connect(close_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(fold_, &QPushButton::clicked, this, [this] { OnFold(); });
  connect(view_log_, &QPushButton::clicked, this, [this] { OnViewLog(); });
  connect(save_log_, &QPushButton::clicked, this, [this] { OnSaveLog(); });
}

bool CProgressDialog::StartJob() {
  if (started_) return job_ != nullptr;
  started_ = true;

  detail_logging_ = job_request_.enable_log;

  reporter_ = std::make_unique<Reporter>(this);
  log_reporter_ = std::make_unique<LogFileReporter>(reporter_.get());
  // Every run has its log file, with or without detailed logging: View Log
  // and Save Log give the whole log, also where the box leaves lines out.
  CreateLogFile();
  job_ = std::make_unique<JobRun>(job_request_, ProgramCodec(AppSettings(store_)), actions_,
                                  log_reporter_.get());
  running_ = true;
  log_pull_timer_->start();
  if (!job_->Start()) {
    log_pull_timer_->stop();
    running_ = false;
    job_.reset();
    QMetaObject::invokeMethod(
        this, [this] { done(0); }, Qt::QueuedConnection);
    return false;
  }
  return true;
}

void CProgressDialog::CreateLogFile() {
  const std::u16string folder = TempFolder();
  for (int attempt = 0; attempt < kLogFileAttempts; ++attempt) {
    const std::u16string path = folder + MakeUniqueName(u"PLK_") + u".log";
    auto file = std::make_unique<CStdioFileEx>(ProgramCodec(AppSettings(store_)));
    if (file->Open(path, CStdioFileEx::modeCreateExclusive | CStdioFileEx::modeWrite |
                             CStdioFileEx::typeText)) {
      log_file_path_ = QString::fromStdU16String(path);
      log_reporter_->Attach(std::move(file));
      return;
    }
    // Only a name that is taken is worth another try; without a log file the
    // job simply runs without one.
    if (file->error() != EEXIST && file->error() != ELOOP) return;
  }
}

void CProgressDialog::DeleteLogFile() {
  if (log_file_path_.isEmpty()) return;
  std::error_code ec;
  std::filesystem::remove(PathFromUtf16(log_file_path_.toStdU16String()), ec);
  log_file_path_.clear();
}

void CProgressDialog::SetFolded(bool folded) {
  folded_ = folded;
  log_area_->setVisible(!folded);
  fold_->setText(ToQString(LoadText(folded ? kMoreText : kLessText)));
  if (!folded && log_changed_) ShowLog();
}

void CProgressDialog::ShowPauseState() {
  pause_->setIcon(paused_ ? paused_icon_ : running_icon_);
  pause_->setChecked(paused_);
}

void CProgressDialog::done(int result) {
  // The worker holds on to the dialog until its finished report.
  if (running_) return;
  // Closing may come from within the finished report itself (a slot of
  // jobFinished, or the application quitting), while the worker still waits
  // for that report to return: joining it here would never end. The worker
  // is joined once its last report has returned, at the latest when the
  // dialog is destroyed.
  if (job_ != nullptr && reporter_->finished()) job_.reset();
  DeleteLogFile();
  QDialog::done(result);
}

void CProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!started_) StartJob();
}

void CProgressDialog::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The job would go on out of sight and replace its destination later:
    // closing while it runs is Stop, and the dialog stays until it ended.
    event->ignore();
    OnStop();
    return;
  }
  QDialog::closeEvent(event);
}

void CProgressDialog::reject() {
  if (running_) {
    OnStop();
    return;
  }
  done(QDialog::Accepted);
}

void CProgressDialog::OnJobProgress(int percent) {
  if (closing_) return;
  percent = std::clamp(percent, 0, 100);
  if (percent == 100 && progress_->value() < 100) progress_before_full_ = progress_->value();
  progress_->setValue(percent);
  emit progressChanged(percent);
}

void CProgressDialog::OnJobStatus(std::u16string_view text) {
  if (closing_) return;
  const QString status = ShownText(text);
  status_->setText(status);
  emit statusChanged(status);
}

void CProgressDialog::OnJobLog(std::u16string_view text, bool detail) {
  if (detail) return;
  OnJobLogs(std::u16string(text), std::vector<std::size_t>{text.size()});
}

void CProgressDialog::OnJobLogs(std::u16string texts, std::vector<std::size_t> ends) {
  if (closing_ || ends.empty()) return;
  auto message = [&texts, &ends](std::size_t i) {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::u16string_view(texts).substr(begin, ends[i] - begin);
  };
  // A warning the user must not miss unfolds the log, as an abort does: the
  // mail-domain check could not ask DNS, so its domains went unchecked.
  const std::u16string_view warning = StringTable::Instance().Get(ids::kDnsNotAnswering);
  const std::u16string_view lead = warning.substr(0, warning.find(u'%'));
  for (std::size_t i = 0; folded_ && !lead.empty() && i < ends.size(); ++i) {
    if (message(i).starts_with(lead)) SetFolded(false);
  }
  // Converted for the signal only when someone listens to it.
  const bool announce =
      isSignalConnected(QMetaMethod::fromSignal(&CProgressDialog::logMessageShown));
  std::size_t first = 0;  // the first message not yet taken
  while (first < ends.size() && log_head_.size() < kHeadLines) {
    log_head_.push_back(ShownText(message(first++)));
    if (announce) emit logMessageShown(log_head_.back());
  }
  // Of the rest only the last kTailLines can stay on screen: the others are
  // counted, not even kept.
  const std::size_t rest = ends.size() - first;
  if (rest > kTailLines) {
    log_left_out_ += log_tail_count_ + (rest - kTailLines);
    log_tail_.clear();
    log_tail_count_ = 0;
    first = ends.size() - kTailLines;
  }
  if (first < ends.size()) {
    if (announce) {
      for (std::size_t i = first; i < ends.size(); ++i) emit logMessageShown(ShownText(message(i)));
    }
    log_tail_count_ += ends.size() - first;
    log_tail_.push_back(LogBatch{std::move(texts), std::move(ends), first});
    TrimLogTail();
  }
  log_changed_ = true;
  if (!folded_ && !redraw_timer_->isActive()) redraw_timer_->start();
}

void CProgressDialog::TrimLogTail() {
  while (log_tail_count_ > kTailLines) {
    LogBatch& oldest = log_tail_.front();
    const std::size_t excess = log_tail_count_ - kTailLines;
    const std::size_t kept = oldest.ends.size() - oldest.first;
    const std::size_t dropped = std::min(excess, kept);
    log_tail_count_ -= dropped;
    log_left_out_ += dropped;
    if (dropped == kept) {
      log_tail_.pop_front();
    } else {
      oldest.first += dropped;
    }
  }
}

void CProgressDialog::ShowLog() {
  redraw_timer_->stop();
  log_changed_ = false;
  QString text;
  auto add = [&text](QStringView line) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += line;
  };
  for (const QString& line : log_head_) add(line);
  if (log_left_out_ > 0) {
    add(ShownText(FormatMessage(LoadText(kLinesLeftOutText), log_left_out_)));
  }
  for (const LogBatch& batch : log_tail_) {
    for (std::size_t i = batch.first; i < batch.ends.size(); ++i) {
      const std::size_t begin = i == 0 ? 0 : batch.ends[i - 1];
      const std::u16string_view line =
          std::u16string_view(batch.texts).substr(begin, batch.ends[i] - begin);
      if (line.find(u"\r\n") != std::u16string_view::npos) {
        add(ShownText(line));
      } else {
        add(QStringView(line.data(), static_cast<qsizetype>(line.size())));
      }
    }
  }
  log_box_->setPlainText(text);
  log_box_->verticalScrollBar()->setValue(log_box_->verticalScrollBar()->maximum());
  log_text_ = text.isEmpty() ? std::u16string() : ToU16(text);
  // Each shown line ends in CR LF, the lines within a message too.
  std::u16string with_line_ends;
  with_line_ends.reserve(log_text_.size() + log_text_.size() / 16 + 2);
  for (char16_t c : log_text_) {
    if (c == u'\n') with_line_ends += u'\r';
    with_line_ends += c;
  }
  if (!text.isEmpty()) with_line_ends += u"\r\n";
  log_text_ = std::move(with_line_ends);
}

void CProgressDialog::OnJobFinished() {
  running_ = false;
  log_pull_timer_->stop();
  paused_ = false;
  job_result_ = job_ != nullptr && job_->result();
  // The log reporter closed the file before this report.
  const bool has_log = !log_file_path_.isEmpty();
  if (closing_) return;
  ShowLog();

  pause_->setEnabled(false);
  stop_->setEnabled(false);
  ShowPauseState();
  close_->setEnabled(true);
  close_->setDefault(true);
  close_->setFocus();
  view_log_->setEnabled(has_log);
  save_log_->setEnabled(has_log);
  if (!job_result_) {
    // The reason of the abort is in the log: show it.
    SetFolded(false);
    ShowAbortOnBar();
  } else if (job_ != nullptr && job_->tally().report.has_value()) {
    // The worker waits in this report: its tally is complete and still.
    report_view_->SetReport(*job_->tally().report);
    report_view_->show();
  }
  QApplication::alert(this);
  emit jobFinished();
}

void CProgressDialog::OnPause() {
  if (!running_ || job_ == nullptr) {
    ShowPauseState();
    return;
  }
  paused_ = job_->TogglePause();
  ShowPauseState();
}

void CProgressDialog::ShowAbortOnBar() {
  if (progress_->value() == 100) progress_->setValue(progress_before_full_);
  progress_->setFormat(ToQString(LoadText(kAbortedText)));
  QPalette palette = progress_->palette();
  palette.setColor(QPalette::Highlight, QColor(0xc0, 0x1c, 0x28));
  progress_->setPalette(palette);
}

void CProgressDialog::OnStop() {
  if (asking_stop_) return;
  // The job holds still while the question is open, so that it can neither
  // finish nor replace its destination behind it. The worker's reports go on
  // being handled meanwhile.
  if (running_ && job_ != nullptr) job_->SetPaused(true);
  asking_stop_ = true;
  const bool stop = interaction_.confirm_stop(this, ToQString(LoadText(kStopQuestionText)));
  asking_stop_ = false;
  if (!running_ || job_ == nullptr) return;
  if (stop) {
    // Ends after the current line; a paused worker wakes up for it.
    job_->RequestStop();
    job_->SetPaused(false);
    paused_ = false;
    ShowPauseState();
  } else {
    // Back to the user's own state: a job paused before Stop stays paused.
    job_->SetPaused(paused_);
  }
}

void CProgressDialog::OnFold() { SetFolded(!folded_); }

void CProgressDialog::OnViewLog() {
  if (log_file_path_.isEmpty() || running_) return;
  // The run's log file goes when the dialog closes; the viewer gets a copy
  // of its own that stays.
  if (view_copy_path_.isEmpty()) {
    const std::u16string folder = TempFolder();
    FileSystem& fs = fs_ != nullptr ? *fs_ : RealFileSystem();
    for (int attempt = 0; attempt < kLogFileAttempts && view_copy_path_.isEmpty(); ++attempt) {
      const std::filesystem::path copy =
          PathFromUtf16(folder + MakeUniqueName(u"PLK_") + u"-view.log");
      int error = 0;
      std::unique_ptr<FileHandle> file =
          fs.Open(copy, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, &error);
      if (file == nullptr) {
        if (error == EEXIST || error == ELOOP) continue;
        break;
      }
      int copied = CopyInto(
          fs, PathFromUtf16(log_file_path_.toStdU16String()),
          [&file](const void* data, std::size_t size) { return file->WriteAll(data, size); });
      if (const int closed = file->Close(); copied == 0) copied = closed;
      if (copied != 0) {
        fs.Remove(copy);
        break;
      }
      view_copy_path_ = QString::fromStdU16String(PathToUtf16(copy));
    }
    if (view_copy_path_.isEmpty()) {
      interaction_.show_error(this, CannotOpenText(QUrl::fromLocalFile(log_file_path_)));
      return;
    }
  }
  // Without an application for text files nothing would open: name the
  // file, so that the user can open it by hand.
  if (!interaction_.open_file(view_copy_path_)) {
    interaction_.show_error(this, CannotOpenText(QUrl::fromLocalFile(view_copy_path_)));
  }
}

QString CProgressDialog::ChooseSavePath(const QString& caption, std::u16string_view filter_text,
                                        const QString& fallback_suffix) {
  AppSettings settings(store_);
  std::u16string last_dir = settings.GetProfileString(kSaveLogSection, kLastDirName);
  const QString folder = QString::fromStdU16String(last_dir.empty() ? DocumentsFolder() : last_dir);
  const QStringList filters = QtNameFilters(filter_text);
  QString selected_filter = filters.value(0);
  QString chosen = interaction_.choose_save_path(this, caption, folder, filters, &selected_filter);
  if (!chosen.isEmpty()) {
    chosen = WithDefaultSuffix(chosen, selected_filter, fallback_suffix);
    last_dir = QFileInfo(chosen).absolutePath().toStdU16String();
  }
  // Written back also after Cancel (then unchanged).
  settings.WriteProfileString(kSaveLogSection, kLastDirName, last_dir);
  return chosen;
}

void CProgressDialog::OnSaveLog() {
  if (log_file_path_.isEmpty() || running_) return;
  const QString chosen = ChooseSavePath(ToQString(LoadText(kSaveLogCaptionText)),
                                        LoadText(kLogFilterText), QStringLiteral("log"));
  if (chosen.isEmpty()) return;
  // Through a temporary file beside the target, moved over it only when
  // complete: a failed save leaves an existing file as it was.
  FileSystem& fs = fs_ != nullptr ? *fs_ : RealFileSystem();
  ReplacingFile target(fs);
  int error = target.Create(PathFromUtf16(chosen.toStdU16String()));
  if (error == 0) {
    error = CopyInto(
        fs, PathFromUtf16(log_file_path_.toStdU16String()),
        [&target](const void* data, std::size_t size) { return target.Write(data, size); });
  }
  if (error == 0) error = target.Commit();
  if (error != 0) {
    // The path, and on a line of its own the system's reason.
    target.Abandon();
    interaction_.show_error(this, QString::fromStdU16String(FormatMessage(LoadText(kSaveFailedText),
                                                                          chosen.toStdU16String()) +
                                                            u"\r\n" + SystemReason(error)));
  }
}

void CProgressDialog::OnSaveReport(ReportView::Format format) {
  if (running_ || report_view_->isHidden()) return;
  const bool html = format == ReportView::Format::kHtml;
  const QString chosen =
      ChooseSavePath(report_view_->save_button(format)->text(),
                     LoadText(html ? ids::kReportHtmlFilter : ids::kReportCsvFilter),
                     html ? QStringLiteral("html") : QStringLiteral("csv"));
  if (chosen.isEmpty()) return;
  const ListReport& report = report_view_->report();
  const std::string bytes = html ? ReportAsHtml(report) : ReportAsCsv(report);
  FileSystem& fs = fs_ != nullptr ? *fs_ : RealFileSystem();
  // Written beside the chosen file and moved over it when complete.
  const int error = WriteFileReplacing(fs, PathFromUtf16(chosen.toStdU16String()), bytes);
  if (error != 0) {
    interaction_.show_error(
        this, QString::fromStdU16String(
                  FormatMessage(LoadText(ids::kReportSaveFailed), chosen.toStdU16String()) +
                  u"\r\n" + SystemReason(error)));
  }
}

}  // namespace plk
