// RateStatus: the status line with a rate that every line loop sends after
// each line whose number (counted from 1) is a multiple of 10,000, such as
// "Processing file: %d (%d lines/sec)". The rate is lines x 1000 / the
// milliseconds since the loop began, rounded, or -1 when no millisecond has
// passed.
//
// Belongs to one loop on the job's worker thread; reports through the job
// (ListJob, list_job.h).
#ifndef PLK_LISTS_RATE_STATUS_H_
#define PLK_LISTS_RATE_STATUS_H_

#include <cstdint>

#include "lists/job_clock.h"
#include "lists/list_job.h"

namespace plk {

class RateStatus {
 public:
  // `status_id` is the text with the two numbers; `start` the loop's start.
  RateStatus(ListJob& job, int status_id, std::uint32_t start = TickCount())
      : job_(job), status_id_(status_id), start_(start) {}

  // The status goes out after every line whose number is a multiple of this.
  static constexpr std::uint32_t kEvery = 10000;

  void AfterLine(std::uint32_t number) {
    if (number % kEvery != 0) return;
    job_.SetStatus(status_id_, static_cast<int>(number),
                   LinesPerSecond(number, TickCount() - start_));
  }

  std::uint32_t start() const { return start_; }

 private:
  ListJob& job_;
  int status_id_;
  std::uint32_t start_;
};

}  // namespace plk

#endif  // PLK_LISTS_RATE_STATUS_H_
