/*
 * Merges sorted files through a min-heap holding at most one line position per file, while the
 * mark itself waits in heads_ until Advance refills that slot.
 */
#include "actions/line_mark_merge.h"

#include <functional>

namespace plk {

LineMarkMerge::LineMarkMerge(std::vector<SpillFile*> files)
    : files_(std::move(files)), heads_(files_.size()) {
  for (std::size_t i = 0; i < files_.size(); ++i) Advance(i);
}

void LineMarkMerge::Advance(std::size_t index) {
  if (error_ != 0) return;
  std::size_t got = 0;
  if (const int rc = files_[index]->Read(&heads_[index], 1, &got); rc != 0) {
    error_ = rc;
    failed_path_ = files_[index]->path();
    return;
  }
  if (got == 1) queue_.push({heads_[index].position, index});
}

const LineMark* LineMarkMerge::At(std::int64_t position) {
  // Marks before the asked line are discarded: with marks at 10 and 40, At(40) drops 10.
  while (error_ == 0 && !queue_.empty() && queue_.top().first <= position) {
    const std::size_t index = queue_.top().second;
    queue_.pop();
    const bool match = heads_[index].position == position;
    // Copied before Advance overwrites the slot; the returned pointer's content lasts until the
    // next match.
    if (match) current_ = heads_[index];
    Advance(index);
    if (match) return &current_;
  }
  return nullptr;
}

void LineMarkMerge::Take(std::int64_t end, std::vector<LineMark>& out) {
  out.clear();
  // A mark exactly at `end` stays queued for the next call.
  while (error_ == 0 && !queue_.empty() && queue_.top().first < end) {
    const std::size_t index = queue_.top().second;
    queue_.pop();
    out.push_back(heads_[index]);
    Advance(index);
  }
}

}  // namespace plk
