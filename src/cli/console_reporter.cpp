/*
 * Shows a job's progress, status and messages on the console. Progress and status share one line
 * on standard error, redrawn in place when interactive, while messages go to the stream given at
 * construction. In quiet mode messages are held back, and Conclude prints them with the last
 * status if the job failed.
 */
#include "cli/console_reporter.h"

#include "app/text.h"
#include "lists/code_page.h"
#include "lists/line_end.h"

namespace plk {
namespace {
constexpr int kBarWidth = 24;
}

ConsoleReporter::ConsoleReporter(bool quiet, bool interactive, std::FILE* messages)
    : quiet_(quiet), interactive_(interactive && !quiet), messages_(messages) {}

ConsoleReporter::~ConsoleReporter() = default;

std::string ConsoleReporter::ToConsole(std::u16string_view text) const {
  // Line breaks inside one message are CR LF; the console wants LF.
  std::string out;
  LocaleCodec()->Encode(WithLfLineBreaks(text), out);
  return out;
}

void ConsoleReporter::ClearLine() {
  if (line_drawn_) {
    std::fputs("\r\033[K", stderr);
    line_drawn_ = false;
  }
}

void ConsoleReporter::DrawLine() {
  if (!interactive_) return;
  // Rounds down, so 99% fills 23 of 24 cells and only 100% fills the bar. `percent_` must lie in 0
  // to 100, or one of the two counts turns negative.
  const int filled = percent_ * kBarWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  std::fprintf(stderr, "\r\033[K[%s] %3d%% %s", bar.c_str(), percent_, ToConsole(status_).c_str());
  std::fflush(stderr);
  line_drawn_ = true;
}

void ConsoleReporter::OnJobProgress(int percent) {
  percent_ = percent;
  DrawLine();
}

void ConsoleReporter::OnJobStatus(std::u16string_view text) {
  status_.assign(text);
  DrawLine();
}

void ConsoleReporter::OnJobLog(std::u16string_view text, bool detail) {
  if (detail) return;
  if (quiet_) {
    // When the store is full the oldest message goes, as the latest ones are nearest the failure;
    // the count is reported by Conclude.
    if (kept_.size() == kMaxKeptMessages) {
      kept_.pop_front();
      ++dropped_;
    }
    kept_.emplace_back(text);
    return;
  }
  // The bar is erased first and redrawn after, so the message does not run into it.
  ClearLine();
  std::fputs(ToConsole(text).c_str(), messages_);
  std::fputc('\n', messages_);
  std::fflush(messages_);
  DrawLine();
}

void ConsoleReporter::OnJobFinished() {
  // Ends the drawn line, leaving the last bar and status visible.
  if (line_drawn_) {
    std::fputc('\n', stderr);
    line_drawn_ = false;
  }
}

void ConsoleReporter::Conclude(bool succeeded) {
  if (quiet_) {
    if (!succeeded) {
      if (dropped_ > 0) std::fprintf(stderr, "(%zu earlier messages not shown)\n", dropped_);
      for (const std::u16string& text : kept_) {
        std::fprintf(stderr, "%s\n", ToConsole(text).c_str());
      }
      std::fprintf(stderr, "%s\n", ToConsole(status_).c_str());
    }
    return;
  }
  // An interactive run already showed the status beside its bar.
  if (!interactive_) std::fprintf(stderr, "%s\n", ToConsole(status_).c_str());
}

}  // namespace plk
