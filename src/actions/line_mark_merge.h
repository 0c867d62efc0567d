// LineMarkMerge: the marks the external path put on lines (a duplicate, an
// excluded address, the donor line that gives a name), read back in line
// order from one spill file per part (lists/spill_file.h). Each part's file
// holds its marks in increasing line order and a line has at most one mark,
// so the final pass over the source asks for each line in turn and the merge
// keeps only one mark a part in memory. A pass spread over workers takes the
// marks of each piece of the source in turn instead (Take), in the order the
// pieces are read.
//
// Ownership: borrows the spill files, which must outlive it. Thread-safety:
// one object belongs to one thread. A read that fails ends the merge: At()
// finds nothing more and error() tells the errno value, failed_path() the
// file.
#ifndef PLK_ACTIONS_LINE_MARK_MERGE_H_
#define PLK_ACTIONS_LINE_MARK_MERGE_H_

#include <cstdint>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "address/address_line.h"
#include "lists/spill_file.h"

namespace plk {

// A mark on the line that begins at byte `position` of the source; `donor`
// is the donor's record where the mark gives a name.
struct LineMark {
  AddressLine donor;
  std::int64_t position = 0;
};

class LineMarkMerge {
 public:
  // `files` are ready to be read (SpillFile::StartReading).
  explicit LineMarkMerge(std::vector<SpillFile*> files);

  // The mark of the line that begins at `position`, when it has one; lines
  // are asked for in increasing order.
  const LineMark* At(std::int64_t position);
  // Appends to `out` (which it empties first) every mark not taken yet of a
  // line that begins before byte `end`, in line order.
  void Take(std::int64_t end, std::vector<LineMark>& out);
  int error() const { return error_; }
  const std::u16string& failed_path() const { return failed_path_; }

 private:
  // Reads the next mark of file `index` into heads_[index] and queues it.
  void Advance(std::size_t index);

  std::vector<SpillFile*> files_;
  std::vector<LineMark> heads_;
  using Entry = std::pair<std::int64_t, std::size_t>;  // line position, file
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue_;
  LineMark current_;
  int error_ = 0;
  std::u16string failed_path_;
};

}  // namespace plk

#endif  // PLK_ACTIONS_LINE_MARK_MERGE_H_
