#include "actions/spilled_partitions.h"

#include <algorithm>

namespace plk {

namespace {
// Every part is an open file (and its lock) for the whole spill: the count
// stays well inside the usual limit of open files.
constexpr unsigned kMaxPartitions = 100;
constexpr std::size_t kMinBuffer = 4096;
constexpr std::size_t kMaxBuffer = std::size_t{1} << 20;
}  // namespace

SpillPlan PlanSpill(std::uint64_t lines, std::uint64_t budget, unsigned lists, unsigned workers) {
  SpillPlan plan;
  // The budget's shares: the tables of the parts resolved side by side a
  // half, the spill files' buffers a fifth, the mark files' buffers a tenth;
  // the last tenth is left to the list's pages mapped while the parts are
  // resolved (ExternalRun lets them go past it).
  const std::uint64_t tables = std::max<std::uint64_t>(budget / 2, 1);
  const std::uint64_t needed = InMemoryTableBytes(lines, kInMemoryBytesPerLine);
  // As many parts again for each worker, so that the workers can resolve
  // parts side by side, each part's table a share of the tables' room.
  const std::uint64_t concurrent = std::max(workers, 1u);
  const std::uint64_t table = std::max<std::uint64_t>(tables / concurrent, 1);
  const std::uint64_t parts = needed / table + 1;
  plan.partitions = static_cast<unsigned>(std::clamp<std::uint64_t>(parts, 2, kMaxPartitions));
  // With the parts capped, fewer of them fit side by side.
  const std::uint64_t per_part = needed / plan.partitions + 1;
  plan.concurrent = static_cast<unsigned>(std::clamp<std::uint64_t>(
      tables / per_part, 1, std::min<std::uint64_t>(concurrent, plan.partitions)));
  const std::uint64_t buffers = budget / 5 / (std::uint64_t{plan.partitions} * std::max(lists, 1u));
  plan.buffer_bytes =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(buffers, kMinBuffer, kMaxBuffer));
  const std::uint64_t marks = budget / 10 / plan.partitions;
  plan.mark_buffer_bytes =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(marks, kMinBuffer, kMaxBuffer));
  return plan;
}

SpilledPartitions::SpilledPartitions(FileSystem& fs, const SpillPlan& plan) {
  parts_.reserve(plan.partitions);
  for (unsigned i = 0; i < plan.partitions; ++i) {
    parts_.push_back(std::make_unique<SpillFile>(fs, sizeof(SpilledLine), plan.buffer_bytes));
  }
}

int SpilledPartitions::Create() {
  for (const auto& part : parts_) {
    if (const int rc = part->Create(); rc != 0) {
      Fail(rc, *part);
      return rc;
    }
  }
  return 0;
}

void SpilledPartitions::Fail(int error, const SpillFile& part) {
  if (error_ != 0) return;
  error_ = error;
  failed_path_ = part.path();
}

}  // namespace plk
