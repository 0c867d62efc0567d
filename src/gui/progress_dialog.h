// CProgressDialog: the modal window that runs one job and shows it - status
// line, progress bar, Pause/Resume and Stop buttons, a folding log area with
// View Log and Save Log, and Close.
//
// The dialog creates the job (JobRun) when it is first shown and
// is its reporter: the worker's four reports reach the dialog's handlers on
// the interface thread through blocking queued calls, so the worker waits in
// each report until the dialog has handled it, also while the Stop question
// is open. The dialog cannot be closed while the worker runs: Close is
// disabled, and the window manager's close button, Alt+F4 and Escape act as
// Stop (they ask the Stop question). While the question is open the job is
// held (paused); No lets it go on (a job the user had paused stays paused),
// Yes stops it after its current line. The dialog stays until the job has
// ended; it is closed with Close then, and its detailed log file is deleted.
//
// A job that ends "Operation aborted!" unfolds the log so that its reason is
// on screen, and its progress bar shows the abort instead of a full bar. A
// warning the user must see though the job goes on (the mail-domain check's
// "Warning: the DNS servers did not answer, ...") unfolds it as well.
//
// Report: a job that completes with a list report in its tally (the report
// action) shows it below the progress bar (ReportView: tables, bar charts,
// Save as HTML and Save as CSV); the window grows by the view's height. A
// job without a report, or one that ended "Operation aborted!" (whose report
// may be partial), leaves the window as it is. The report is saved with the
// file dialog of Save Log (the same remembered folder), written beside the
// chosen file and moved over it when complete; a failed save says so with
// the path and the system's reason and leaves the file as it was.
//
// The job: the dialog runs the JobRequest it was given (the wizard's, built from
// its own pages at Finish) and never reads the job from the settings store;
// the store serves only the program's settings (CodePage, the Save Log
// folder). The store-only constructor reads the job from the store once.
//
// Log: every run has a log file "PLK_xxxxxxxx.log" in the temporary folder
// (created exclusively, mode 0600), deleted when the dialog goes. The job's
// LogFileReporter writes every log message to it on the worker thread, and
// every detail line too when the job's EnableLog is set. Detail lines never
// reach the dialog; log messages are queued and shown in batches, before the
// next progress, status or finished report (those wait for the dialog). The
// log box shows the first and the last lines of a long log, wrapped, and the
// number of lines it left out between them. After the run Save Log copies
// the file to a chosen path (written beside it and moved over it when
// complete), and View Log opens a private copy that stays after the dialog.
//
// The store, the action table and the parent are not owned; the store and the
// table must outlive the dialog. Interface thread only; like any QObject it
// must not be deleted from within one of its own signals (use deleteLater).
#ifndef PLK_GUI_PROGRESS_DIALOG_H_
#define PLK_GUI_PROGRESS_DIALOG_H_

#include <QDialog>
#include <QIcon>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file_system.h"
#include "app/settings_store.h"
#include "engine/job_request.h"
#include "engine/job_run.h"
#include "engine/log_file_reporter.h"
#include "gui/report_view.h"
#include "lists/list_file.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QPushButton;
class QToolButton;
class QWidget;

namespace plk {

class CProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // Number of the dialog (its widget texts in a language add-on) and of its
  // controls; every control's object name is "ctl" + its number.
  enum Control {
    kDialogId = 104,
    kStatusLine = 568,
    kProgressBar = 555,
    kPauseButton = 554,
    kStopButton = 569,
    kCloseButton = 519,
    kFoldButton = 542,
    kLogBox = 521,
    kViewLogButton = 574,
    kSaveLogButton = 561,
  };

  // The dialog's conversations with the user and the desktop; tests replace
  // them. Every member has a working default.
  struct Interaction {
    // Asks string 235 "Are you sure to stop processing?"; true for Yes.
    std::function<bool(QWidget* parent, const QString& question)> confirm_stop;
    // Asks for the path to save the log or the report to; empty when
    // cancelled.
    // `selected_filter` receives the chosen entry of `filters`.
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                          const QStringList& filters, QString* selected_filter)>
        choose_save_path;
    // Shows an error message.
    std::function<void(QWidget* parent, const QString& message)> show_error;
    // Opens a file with the desktop's default application (View Log);
    // false when the desktop could not open it (the dialog then names the
    // file in an error message).
    std::function<bool(const QString& path)> open_file;
  };

  // Runs `job_request`; `store` holds the program's settings.
  CProgressDialog(JobRequest job_request, SettingsStore* store, const ActionRegistry& actions,
                  QWidget* parent = nullptr);
  // Runs the job `store` describes, read from it now.
  CProgressDialog(SettingsStore* store, const ActionRegistry& actions, QWidget* parent = nullptr);
  ~CProgressDialog() override;

  void SetInteraction(Interaction interaction);
  // The file system Save Log, View Log and the report's saves write through
  // (null: the real one); not owned.
  void SetFileSystem(FileSystem* fs) { fs_ = fs; }

  // Starts the job unless it was started before; showing the dialog calls it.
  // False when the worker could not be started (the dialog then ends with
  // result 0).
  bool StartJob();

  bool running() const { return running_; }
  // The user's pause (the Pause button's state).
  bool paused() const { return paused_; }
  // True while the worker is held: paused by the user or by the open Stop
  // question.
  bool worker_paused() const { return job_ != nullptr && job_->paused(); }
  bool folded() const { return folded_; }
  // The job's result (true when it committed its result), after the end.
  bool job_result() const { return job_result_; }
  // The run's log file; empty when it could not be created.
  const QString& log_file_path() const { return log_file_path_; }
  // The log box's text as last drawn, each line followed by CR LF.
  const std::u16string& log_text() const { return log_text_; }
  // The list report's view; hidden unless the job left a report.
  ReportView* report_view() const { return report_view_; }

  // Closing is refused while the worker runs; the log file goes with it.
  void done(int result) override;

 signals:
  void statusChanged(const QString& text);
  void progressChanged(int percent);
  // A log message enters the log box (one that is left out at once never
  // does).
  void logMessageShown(const QString& text);
  void jobFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  // The window manager's close button or Alt+F4: Stop while the worker runs.
  void closeEvent(QCloseEvent* event) override;
  // Escape: Stop while the worker runs, Close afterwards.
  void reject() override;

 private:
  class Reporter;

  void BuildWidgets();
  void CreateLogFile();
  void DeleteLogFile();
  void SetFolded(bool folded);
  void ShowPauseState();
  // Marks the progress bar as aborted: the bar goes back to where the job
  // was before its final report, with the abort as its text.
  void ShowAbortOnBar();

  // Handlers of the four job reports (interface thread).
  void OnJobProgress(int percent);
  void OnJobFinished();
  void OnJobLog(std::u16string_view text, bool detail);
  // A batch of log messages, taken over: `texts` holds them one after the
  // other, message i ending at ends[i].
  void OnJobLogs(std::u16string texts, std::vector<std::size_t> ends);
  // Drops the oldest kept tail messages beyond the box's share, counting
  // them as left out.
  void TrimLogTail();
  // Redraws the log box from the kept lines.
  void ShowLog();
  void OnJobStatus(std::u16string_view text);

  // Button handlers.
  void OnPause();
  void OnStop();
  void OnFold();
  void OnViewLog();
  void OnSaveLog();
  void OnSaveReport(ReportView::Format format);
  // Asks for a path to save to (caption, the string table's filter text), in
  // the folder last saved to; remembers the chosen folder. The chosen path
  // gets the selected filter's extension (else `fallback_suffix`) when it
  // has none; empty when cancelled.
  QString ChooseSavePath(const QString& caption, std::u16string_view filter_text,
                         const QString& fallback_suffix);

  JobRequest job_request_;
  SettingsStore* store_;
  FileSystem* fs_ = nullptr;
  const ActionRegistry& actions_;
  Interaction interaction_;

  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QToolButton* pause_ = nullptr;
  QToolButton* stop_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* fold_ = nullptr;
  QWidget* log_area_ = nullptr;
  QPlainTextEdit* log_box_ = nullptr;
  QPushButton* view_log_ = nullptr;
  QPushButton* save_log_ = nullptr;
  ReportView* report_view_ = nullptr;
  QIcon running_icon_;
  QIcon paused_icon_;

  bool detail_logging_ = false;
  // Writes the detailed log on the job's thread and passes the rest on to
  // reporter_.
  std::unique_ptr<LogFileReporter> log_reporter_;
  QString log_file_path_;
  // The copy of the log that View Log opened; it stays after the dialog.
  QString view_copy_path_;
  // What the log box shows: the first messages, the last ones, and the
  // number left out between them. The last ones stay in the batches they
  // came in, unconverted, until the box is drawn: most of them are pushed
  // out by later ones before that.
  struct LogBatch {
    std::u16string texts;
    std::vector<std::size_t> ends;
    std::size_t first = 0;  // its first message still kept
  };
  std::vector<QString> log_head_;
  std::deque<LogBatch> log_tail_;
  std::size_t log_tail_count_ = 0;  // messages kept in log_tail_
  std::uint64_t log_left_out_ = 0;
  bool log_changed_ = false;  // lines arrived since the last redraw
  QTimer* redraw_timer_ = nullptr;
  QTimer* log_pull_timer_ = nullptr;
  std::u16string log_text_;
  bool folded_ = false;

  std::unique_ptr<Reporter> reporter_;
  std::unique_ptr<JobRun> job_;
  bool started_ = false;
  bool running_ = false;
  bool paused_ = false;
  bool job_result_ = false;
  // True while the Stop question is open.
  bool asking_stop_ = false;
  // The bar's value before the report that filled it to 100.
  int progress_before_full_ = 0;
  // Set while the dialog is being destroyed: reports are then only drained.
  bool closing_ = false;
};

}  // namespace plk

#endif  // PLK_GUI_PROGRESS_DIALOG_H_
