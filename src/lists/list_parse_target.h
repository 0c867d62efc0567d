// ListParseTarget: what a parse of a list fills - the record list, the
// address map and the count of lines without a valid address - and the one
// decision every parse takes for each line, in list order (AddLine): a line
// without a valid address becomes an invalid line (counted, no record); a
// valid one becomes a record, marked as a duplicate when an earlier record
// holds the same address. Two records hold the same address only when the
// address texts are equal (letter case aside; for the international syntax
// by their comparison forms, intl_address.h), never by key alone; the
// earlier record's text is read again from the list through `text`.
//
// The one-thread parse of the list loader goes through AddLine; the parallel
// parse (parallel_list_parse.h) adds its records undecided and marks their
// duplicates afterwards on all its threads (parallel_duplicate_merge.h),
// which decides every record exactly as AddLine would in list order.
//
// Ownership: the records, the map and the mapped list are borrowed and must
// outlive the target. Not thread-safe: one target belongs to the thread that
// merges the lines (the job's worker thread).
#ifndef PLK_LISTS_LIST_PARSE_TARGET_H_
#define PLK_LISTS_LIST_PARSE_TARGET_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "address/address_line.h"
#include "address/intl_address.h"
#include "app/text.h"
#include "lists/address_map.h"
#include "lists/list_cache.h"
#include "lists/mapped_list_file.h"

namespace plk {

class ListParseTarget {
 public:
  // What AddLine made of a line.
  enum class LineKind { kRecord, kDuplicate, kInvalid };

  // `records` and `map` as the caller emptied them; `text` maps the list
  // being parsed; `syntax` is the parser's and decides how addresses compare.
  ListParseTarget(RecordList& records, AddressMap& map, MappedListFile& text,
                  AddressSyntax syntax = AddressSyntax::kAscii)
      : records_(records), map_(map), text_(text), syntax_(syntax) {}
  ListParseTarget(const ListParseTarget&) = delete;
  ListParseTarget& operator=(const ListParseTarget&) = delete;

  // Takes the next line of the list: `valid` tells whether it parsed;
  // `record` is its parse (its position where the line begins) and `address`
  // the text of its address. An invalid line is only counted; so is a line
  // that a record cannot describe (it begins past the last position a record
  // can hold).
  LineKind AddLine(bool valid, AddressLine record, std::u16string_view address) {
    if (!valid || !PackedAddressLine::Fits(record)) {
      ++skipped_;
      return LineKind::kInvalid;
    }
    const auto index = static_cast<std::uint32_t>(records_.size());
    const std::uint32_t earlier = map_.FindOrInsert(record.key, index, [&](std::uint32_t other) {
      return SameAddress(records_, record.address_length, address, other, text_, buffer_, syntax_);
    });
    const bool duplicate = earlier != AddressMap::kNotFound;
    if (duplicate) record.flags |= kDuplicateMark;
    records_.push_back(record);
    return duplicate ? LineKind::kDuplicate : LineKind::kRecord;
  }

  // Takes the next line of a parse that marks the duplicates afterwards, for
  // all the records at once (MarkDuplicatesInParallel, which decides as
  // AddLine would): a record that PackedAddressLine::Fits, in list order,
  // without any test yet.
  void AddUndecided(const PackedAddressLine& record) { records_.push_back(record); }
  // Counts a line without a valid address for such a parse.
  void CountInvalid() { ++skipped_; }

  // Whether record `index` of `records` holds `address` (of `length` units),
  // letter case aside (SameAddressText for `syntax`), reading that record's
  // line again from `text` into `buffer`. False when the line cannot be read
  // or either address is empty.
  static bool SameAddress(const RecordList& records, std::uint32_t length,
                          std::u16string_view address, std::uint32_t index, MappedListFile& text,
                          std::u16string& buffer, AddressSyntax syntax = AddressSyntax::kAscii) {
    if (index >= records.size()) return false;
    const AddressLine other = records[index];
    // Two forms of one international address differ in length.
    if (syntax == AddressSyntax::kAscii && other.address_length != length) return false;
    if (!text.ReadLineAt(other.position, buffer)) return false;
    const std::u16string_view theirs = AddressText(other, buffer);
    return !theirs.empty() && !address.empty() && SameAddressText(theirs, address, syntax);
  }

  // Makes sure the mapping of the list covers its first `end` bytes: a list
  // that is still arriving has more bytes in its file than when it was
  // mapped, and its lines up to `end` must be readable for the comparisons.
  // False when the mapping cannot be extended that far.
  bool MapTextTo(std::int64_t end) {
    if (!text_.is_open()) return false;
    if (text_.size() >= end) return true;
    return text_.Grow() && text_.size() >= end;
  }

  RecordList& records() { return records_; }
  AddressMap& map() { return map_; }
  AddressSyntax syntax() const { return syntax_; }
  MappedListFile& text() { return text_; }
  // Lines without a valid address so far.
  std::uint32_t skipped() const { return skipped_; }

 private:
  RecordList& records_;
  AddressMap& map_;
  MappedListFile& text_;
  AddressSyntax syntax_;
  std::u16string buffer_;
  std::uint32_t skipped_ = 0;
};

}  // namespace plk

#endif  // PLK_LISTS_LIST_PARSE_TARGET_H_
