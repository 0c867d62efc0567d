#include "engine/log_file_reporter.h"

#include <utility>

#include "lists/line_end.h"

namespace plk {

LogFileReporter::~LogFileReporter() { CloseFile(); }

void LogFileReporter::Attach(std::unique_ptr<CStdioFileEx> file) {
  CloseFile();
  file_ = std::move(file);
  // A log is read with Linux tools: LF line ends, also between the lines of
  // one multi-line message.
  if (file_ != nullptr) file_->SetLineEnd(LineEnd::kLf);
}

void LogFileReporter::CloseFile() {
  if (file_ != nullptr && file_->is_open()) ok_ = file_->Close() && ok_;
}

void LogFileReporter::OnJobProgress(int percent) {
  if (screen_ != nullptr) screen_->OnJobProgress(percent);
}

void LogFileReporter::OnJobStatus(std::u16string_view text) {
  if (screen_ != nullptr) screen_->OnJobStatus(text);
}

void LogFileReporter::OnJobLog(std::u16string_view text, bool detail) {
  // After a failed write the file is left as it is: a log with a gap would
  // pass for a complete one.
  if (file_ != nullptr && file_->is_open() && ok_) {
    // Most messages are one line: written as they are, without a copy.
    ok_ = text.find(u"\r\n") == std::u16string_view::npos
              ? file_->WriteLine(text)
              : file_->WriteLine(WithLfLineBreaks(text));
  }
  if (!detail && screen_ != nullptr) screen_->OnJobLog(text, false);
}

void LogFileReporter::OnJobFinished() {
  CloseFile();
  if (screen_ != nullptr) screen_->OnJobFinished();
}

}  // namespace plk
