// SpilledPartitions: the parsed lines of a list spread by address key over a
// number of spill files (lists/spill_file.h), so that each part - every line
// of a given address lands in the same one - can be resolved on its own
// within the job's memory budget. The external path of dedupe, exclude and
// make rich uses it for lists whose tables would not fit the budget.
//
// PlanSpill chooses how many parts, how many of them are resolved at the
// same time and how large their write buffers are, from the estimated number
// of lines, the budget and the job's workers: the tables of distinct
// addresses of the parts resolved at the same time take at most about half
// the budget together, the spill files' buffers about one fifth, the mark
// files' buffers about one tenth; the tenth left is the room the list's
// mapped pages get while the parts are resolved (PagesRoom).
//
// Ownership: owns its spill files; borrows the file system. Thread-safety:
// one object belongs to one thread, except that different parts may be read
// and dropped on different threads at the same time. Errors are values: Add and Create return
// 0 or the errno value of the first failure; failed_path() names the file.
#ifndef PLK_ACTIONS_SPILLED_PARTITIONS_H_
#define PLK_ACTIONS_SPILLED_PARTITIONS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "address/address_line.h"
#include "app/file_system.h"
#include "engine/memory_budget.h"
#include "lists/spill_file.h"

namespace plk {

// One parsed line as it is spilled: its record (which tells where the line
// begins, and so its place in the list).
struct SpilledLine {
  AddressLine record;
};

// What the in-memory path of dedupe, exclude and make rich holds for one
// line of the list it loads (its record, its share of the address table, the
// table's growth).
inline constexpr std::uint64_t kInMemoryBytesPerLine = 78;

struct SpillPlan {
  unsigned partitions = 1;
  unsigned concurrent = 1;               // parts resolved at the same time
  std::size_t buffer_bytes = 4096;       // each spill file's
  std::size_t mark_buffer_bytes = 4096;  // each part's mark file's
};

// The bytes of a list's mapped pages the parts being resolved may hold
// together within `budget`: what PlanSpill leaves of it.
inline std::uint64_t PagesRoom(std::uint64_t budget) { return budget / 5; }

// Parts for a list of about `lines` lines within `budget` bytes, with
// `lists` lists spread at the same time (each gets its own parts), for a job
// of `workers` workers.
SpillPlan PlanSpill(std::uint64_t lines, std::uint64_t budget, unsigned lists,
                    unsigned workers = 1);

class SpilledPartitions {
 public:
  SpilledPartitions(FileSystem& fs, const SpillPlan& plan);

  // Creates the parts' files; 0 or an errno value.
  int Create();
  // Appends `line` to the part of its address key; 0 or an errno value.
  int Add(const SpilledLine& line) {
    if (error_ != 0) return error_;
    SpillFile& part = *parts_[PartOf(line.record.key)];
    const int rc = part.Append(&line);
    if (rc != 0) Fail(rc, part);
    return rc;
  }
  // Appends `count` lines, all of part `index`, in their order; 0 or an
  // errno value.
  int AddToPart(unsigned index, const SpilledLine* lines, std::size_t count) {
    if (error_ != 0) return error_;
    SpillFile& part = *parts_[index];
    const int rc = part.Append(lines, count);
    if (rc != 0) Fail(rc, part);
    return rc;
  }
  unsigned size() const { return static_cast<unsigned>(parts_.size()); }
  SpillFile& part(unsigned index) { return *parts_[index]; }
  // Removes one part's file (once it is resolved).
  void Drop(unsigned index) { parts_[index]->Remove(); }
  // The part of `key`: every line of an address goes to the same part.
  unsigned PartOf(std::uint32_t key) const {
    return static_cast<unsigned>((static_cast<std::uint64_t>(key * 0x85EBCA6Bu) * parts_.size()) >>
                                 32);
  }
  int error() const { return error_; }
  const std::u16string& failed_path() const { return failed_path_; }
  // Records the failure of a part's file (also for reads by the caller).
  void Fail(int error, const SpillFile& part);

 private:
  std::vector<std::unique_ptr<SpillFile>> parts_;
  int error_ = 0;
  std::u16string failed_path_;
};

}  // namespace plk

#endif  // PLK_ACTIONS_SPILLED_PARTITIONS_H_
