#include "actions/report_list.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "actions/correct_list.h"
#include "actions/filter_list.h"
#include "actions/line_filter.h"
#include "actions/line_pass.h"
#include "actions/mail_domain_filter.h"
#include "actions/source_pass.h"
#include "app/text.h"
#include "engine/domain_list_files.h"
#include "lists/address_map.h"

namespace plk {
namespace {

constexpr std::size_t kTopAddresses = 10;
constexpr std::size_t kTopDomains = 20;
constexpr std::size_t kTopRoles = 10;
// The address keys whose lines are counted by their text: the keys of the
// most duplicate lines. More than kTopAddresses, so that addresses that share
// a key with another one still leave ten.
constexpr std::size_t kRepeatCandidates = 64;

using CountMap = std::unordered_map<std::string, std::uint64_t>;

// Lines per domain, keyed by the domain's lower-cased UTF-16 text. An
// open-addressing table: each slot holds an entry's index and a tag of its
// hash, so that a probe past another domain reads no entry; an entry fills
// one cache line and holds a short domain's text itself (a longer one lies in
// a shared buffer). A line whose domain is in the table already so costs a
// hash, about two memory reads and a comparison of its units; nothing is
// allocated for it.
class DomainCounts {
 public:
  // The hash of `domain` lower-cased (ToLowerUnit, unit by unit).
  static std::uint64_t Hash(std::u16string_view domain) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a over the units
    for (const char16_t c : domain) h = (h ^ ToLowerUnit(c)) * 0x100000001b3ULL;
    return h ^ (h >> 29);
  }

  // Counts one line for `domain`, in any letter case. The lines are counted
  // in batches (see Flush): the table is far larger than a core's cache, and
  // the slots and entries of a batch are fetched from memory all at once
  // instead of one after the other.
  void CountLine(std::u16string_view domain) {
    if (pending_.size() == kBatch) Flush();
    const std::uint64_t hash = Hash(domain);
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    pending_.push_back({hash, pending_text_.size(), domain.size()});
    pending_text_.append(domain);
  }

  // Counts the lines of the batch.
  void Flush() {
    if ((entries_.size() + pending_.size()) * 2 > slots_.size()) Grow(pending_.size());
    const std::size_t mask = slots_.size() - 1;
    for (const Pending& p : pending_) {
      const std::uint64_t held = slots_[p.hash & mask];
      if (held != 0) __builtin_prefetch(&entries_[(held & 0xFFFFFFFFu) - 1]);
    }
    const std::u16string_view text(pending_text_);
    for (const Pending& p : pending_) {
      ++Find(p.hash, text.substr(p.offset, p.length), /*lower=*/true).lines;
    }
    pending_.clear();
    pending_text_.clear();
  }

  // Adds the lines of every domain of `other`, whose batch is counted.
  void Add(const DomainCounts& other) {
    for (std::size_t i = 0; i < other.entries_.size(); ++i) {
      const Entry& from = other.entries_[i];
      Entry& entry = Find(other.hashes_[i], other.Text(from), /*lower=*/false);
      entry.lines += from.lines;
    }
  }

  // Calls `f(lower-cased domain, lines)` for every domain.
  template <typename F>
  void ForEach(F f) const {
    for (const Entry& entry : entries_) f(Text(entry), entry.lines);
  }

 private:
  static constexpr std::size_t kInlineUnits = 22;
  static constexpr std::size_t kBatch = 32;
  struct Pending {
    std::uint64_t hash;
    std::size_t offset;  // of its text in pending_text_
    std::size_t length;
  };
  struct alignas(64) Entry {
    std::uint64_t lines = 0;
    std::size_t offset = 0;  // of a long domain's text in long_text_
    std::uint32_t length = 0;
    char16_t text[kInlineUnits];
  };
  static_assert(sizeof(Entry) == 64);
  // The slots hold (tag << 32) | (index + 1); 0 is an empty slot.
  static std::uint64_t Tag(std::uint64_t hash) { return hash >> 32; }

  std::u16string_view Text(const Entry& entry) const {
    return entry.length <= kInlineUnits
               ? std::u16string_view(entry.text, entry.length)
               : std::u16string_view(long_text_).substr(entry.offset, entry.length);
  }

  // The entry of `domain` (to be lower-cased first when `lower`), made with
  // no lines when there is none.
  Entry& Find(std::uint64_t hash, std::u16string_view domain, bool lower) {
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow(1);
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = Tag(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint64_t held = slots_[slot];
      if (held == 0) {
        slots_[slot] = (tag << 32) | (entries_.size() + 1);
        return Make(hash, domain, lower);
      }
      if ((held >> 32) != tag) continue;
      Entry& entry = entries_[(held & 0xFFFFFFFFu) - 1];
      const std::u16string_view text = Text(entry);
      if (text.size() != domain.size()) continue;
      const bool same =
          lower ? std::equal(text.begin(), text.end(), domain.begin(),
                             [](char16_t kept, char16_t c) { return kept == ToLowerUnit(c); })
                : text == domain;
      if (same) return entry;
    }
  }

  Entry& Make(std::uint64_t hash, std::u16string_view domain, bool lower) {
    Entry& entry = entries_.emplace_back();
    hashes_.push_back(hash);
    entry.length = static_cast<std::uint32_t>(domain.size());
    char16_t* out = entry.text;
    if (domain.size() > kInlineUnits) {
      entry.offset = long_text_.size();
      long_text_.append(domain);
      out = long_text_.data() + entry.offset;
    } else {
      std::copy(domain.begin(), domain.end(), out);
    }
    if (lower) {
      for (std::size_t i = 0; i < domain.size(); ++i) out[i] = ToLowerUnit(out[i]);
    }
    return entry;
  }

  // Makes room for `more` entries at half load at least.
  void Grow(std::size_t more) {
    std::size_t size = std::max<std::size_t>(64, slots_.size());
    while ((entries_.size() + more) * 2 > size) size *= 2;
    std::vector<std::uint64_t> slots(size, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      std::size_t slot = hashes_[i] & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = (Tag(hashes_[i]) << 32) | (i + 1);
    }
    slots_ = std::move(slots);
  }

  std::vector<std::uint64_t> slots_;
  std::vector<Entry> entries_;
  std::vector<std::uint64_t> hashes_;  // of each entry, for Grow and Add
  std::u16string long_text_;
  std::vector<Pending> pending_;  // the lines of the batch not counted yet
  std::u16string pending_text_;
};

// The lengths and the first and last units of the role mailboxes, so that
// most mailboxes are known to be none of them without a copy and a lookup.
// Lower-casing keeps a mailbox's length (it goes unit by unit).
class RoleShapes {
 public:
  explicit RoleShapes(const std::unordered_set<std::u16string>& roles) {
    for (const std::u16string& role : roles) {
      if (role.size() >= shapes_.size()) shapes_.resize(role.size() + 1);
      Shape& shape = shapes_[role.size()];
      shape.any = true;
      if (!role.empty()) {
        Mark(shape.first, role.front());
        Mark(shape.last, role.back());
      }
    }
  }

  // False when `mailbox` (as read), lower-cased, is none of the roles.
  bool MayHold(std::u16string_view mailbox) const {
    if (mailbox.size() >= shapes_.size()) return false;
    const Shape& shape = shapes_[mailbox.size()];
    if (!shape.any) return false;
    return mailbox.empty() || (Marked(shape.first, ToLowerUnit(mailbox.front())) &&
                               Marked(shape.last, ToLowerUnit(mailbox.back())));
  }

 private:
  // ASCII units one bit each; every other unit is taken as possible.
  struct Shape {
    bool any = false;
    std::bitset<128> first;
    std::bitset<128> last;
  };
  static void Mark(std::bitset<128>& bits, char16_t c) {
    if (c < 128) bits.set(c);
  }
  static bool Marked(const std::bitset<128>& bits, char16_t c) { return c >= 128 || bits.test(c); }

  std::vector<Shape> shapes_;  // by length
};

// What one worker counted; the workers' counts are added up at the end.
struct WorkerCounts {
  std::uint64_t empty = 0;
  std::uint64_t valid = 0;
  std::uint64_t invalid = 0;
  std::uint64_t named = 0;
  std::uint64_t international = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t correct_changed = 0;
  std::uint64_t correct_unrepaired = 0;
  std::uint64_t filter_dropped = 0;
  std::uint64_t role_lines = 0;
  std::uint64_t lines_without_mail = 0;
  DomainCounts domains;  // lines per domain
  CountMap repeats;      // lines per address, for the candidate keys only
  CountMap roles;        // lines per role mailbox
  std::unordered_set<std::string> domains_without_mail;
  // The record cursor (see RemoveDuplicates) and work buffers.
  std::size_t next = 0;
  std::u16string lower;
  std::u16string mailbox;
  std::u16string working;
  std::string utf8;
  std::string mail_domain;
};

bool IsBlankLine(std::u16string_view line) {
  return std::all_of(line.begin(), line.end(), [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v';
  });
}

void Add(CountMap& into, const CountMap& from) {
  for (const auto& [name, lines] : from) into[name] += lines;
}

// The `limit` largest entries of `counts`, largest first; equal counts in
// the order of their names, so that every run gives the same list.
std::vector<ReportEntry> Largest(const CountMap& counts, std::size_t limit, std::uint64_t add = 0) {
  std::vector<ReportEntry> all;
  all.reserve(counts.size());
  for (const auto& [name, lines] : counts) all.push_back({name, lines + add});
  const auto before = [](const ReportEntry& a, const ReportEntry& b) {
    return a.lines != b.lines ? a.lines > b.lines : a.name < b.name;
  };
  if (all.size() > limit) {
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(limit), all.end(),
                      before);
    all.resize(limit);
  } else {
    std::sort(all.begin(), all.end(), before);
  }
  return all;
}

// Whether the stored filter deletes anything at all.
bool FilterDeletes(const FilterOptions& filter, bool mail_checked) {
  return filter.del_contain || filter.del_not_contain || filter.del_invalid || filter.del_digits ||
         (filter.del_no_mail && mail_checked);
}

}  // namespace

bool ReportList(JobContext& job) {
  const ReportOptions options = job.options<ReportOptions>();
  const CorrectOptions& correct = options.correct;
  const FilterOptions& filter_options = options.filter;

  // The lists the dry runs need come first: without them the report does
  // not start, as correct and filter would not.
  KnownDomainTable known;
  if (correct.known_domains && !job.LoadKnownDomains(known)) return false;  // it logged why
  FirstLevelDomainSet zones;
  if ((correct.first_level || filter_options.first_level) && !job.LoadFirstLevelDomains(zones)) {
    job.Log(ids::kCannotLoadZones);
    return false;
  }
  const FirstLevelDomainSet* correct_zones = correct.first_level ? &zones : nullptr;
  const FirstLevelDomainSet* filter_zones = filter_options.first_level ? &zones : nullptr;
  std::unordered_set<std::u16string> role_mailboxes;
  LoadRoleMailboxes(job.job(), job.fs(), job.codec(), role_mailboxes);  // logs a failure
  const RoleShapes role_shapes(role_mailboxes);

  LineRepair repair;
  repair.recovery = ToRecoveryOptions(correct);
  repair.remove_it = correct.remove_it;
  repair.deobfuscate = correct.deobfuscate;
  repair.known = correct.known_domains ? &known : nullptr;

  // The filter's expressions are compiled once; a filter that cannot be used
  // is left out of the report (the filter itself would refuse to run).
  std::vector<LineFilter> filters(job.worker_count());
  bool use_filter = FilterDeletes(filter_options, options.check_mail_domains);
  if (use_filter) {
    LineFilter::Failure failure;
    std::u16string failed_expression;
    for (LineFilter& filter : filters) {
      if (use_filter) {
        use_filter = filter.Init(ToLineFilterSettings(filter_options), failure, failed_expression);
      }
      filter.SetStopTest([&job] { return job.stop_requested(); });
    }
    if (!use_filter) job.Log(ids::kReportFilterLeftOut);
  }
  const bool filter_no_mail = use_filter && filter_options.del_no_mail;

  // The mail-domain check, with the report's DNS settings.
  std::optional<MailDomainFilter> mail_domains;
  if (options.check_mail_domains) {
    FilterOptions check = filter_options;
    check.del_no_mail = true;
    check.dns_server = options.dns_server;
    check.dns_parallel = options.dns_parallel;
    check.dns_timeout = options.dns_timeout;
    check.dns_tries = options.dns_tries;
    check.dns_cache_days = options.dns_cache_days;
    check.dns_unknown_minutes = options.dns_unknown_minutes;
    check.dns_refresh = options.dns_refresh;
    if (!mail_domains.emplace().Init(job, ToMailDomainFilterSettings(check).check)) return false;
  }

  AddressMap map;
  if (!job.LoadList(job.source_path(), map)) return false;
  // The duplicate marks are all the report needs of the table.
  map.Clear();
  job.ReleaseLoadedPages();

  SourcePass pass(job);
  if (!pass.Open(false)) return false;
  if (mail_domains && !mail_domains->Prepare(job, pass.source(), pass.total(), nullptr)) {
    pass.Close();
    job.ClearRecords();
    return false;
  }
  job.SetStatus(ids::kProcessingSourceFileStatus);
  job.Log(ids::kReportingOnList, job.source_path());
  pass.StartClock();

  const RecordList& records = job.records();
  // The addresses repeated most are found by their keys first: the keys of
  // the duplicate lines, counted once on this thread, give the candidates
  // whose lines the pass counts by their text, so that the pass keeps no
  // table of every repeated address.
  std::vector<std::uint32_t> candidates;
  {
    std::vector<std::uint32_t> keys;
    for (const PackedAddressLine& record : records) {
      if (record.IsDuplicate()) keys.push_back(record.key());
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<std::uint64_t, std::uint32_t>> runs;  // (lines, key)
    for (std::size_t i = 0; i < keys.size();) {
      std::size_t j = i;
      while (j < keys.size() && keys[j] == keys[i]) ++j;
      runs.emplace_back(j - i, keys[i]);
      i = j;
    }
    const auto before = [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    const std::size_t take = std::min(runs.size(), kRepeatCandidates);
    std::partial_sort(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(take), runs.end(),
                      before);
    for (std::size_t i = 0; i < take; ++i) candidates.push_back(runs[i].second);
    std::sort(candidates.begin(), candidates.end());
  }
  std::vector<WorkerCounts> workers(job.worker_count());
  // The record of the line at `position`, or null for a line without a
  // valid address; the worker's cursor stays on the record.
  auto find = [&records](WorkerCounts& w, std::int64_t position) -> std::optional<AddressLine> {
    if (w.next < records.size() && records[w.next].position() < position) {
      w.next = static_cast<std::size_t>(
          std::lower_bound(
              records.begin() + static_cast<std::ptrdiff_t>(w.next), records.end(), position,
              [](const PackedAddressLine& r, std::int64_t p) { return r.position() < p; }) -
          records.begin());
    }
    if (w.next >= records.size() || records[w.next].position() != position) return std::nullopt;
    return records[w.next++].Unpack();
  };

  // With international addresses accepted, the valid lines whose address
  // holds a character outside ASCII or an IDN label in its xn-- form.
  const bool count_international = job.address_syntax() == AddressSyntax::kInternational;
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink&) -> std::uint8_t {
    WorkerCounts& w = workers[worker];
    const std::optional<AddressLine> record = find(w, position);
    const std::u16string_view address = record ? AddressText(*record, line) : std::u16string_view();
    if (address.empty()) {
      ++(IsBlankLine(line) ? w.empty : w.invalid);
    } else {
      ++w.valid;
      if (record->HasName()) ++w.named;
      // Lower-casing goes unit by unit and never makes or moves an at sign,
      // so the parts are found in the address as read.
      const std::size_t at = address.rfind(u'@');
      if (count_international) {
        w.lower.assign(address);
        ToLowerInPlace(w.lower);
        const std::u16string_view lower(w.lower);
        if (lower.find(u"xn--") != std::u16string_view::npos ||
            std::any_of(lower.begin(), lower.end(), [](char16_t c) { return c >= 0x80; })) {
          ++w.international;
        }
      }
      w.domains.CountLine(at == std::u16string_view::npos ? std::u16string_view()
                                                          : address.substr(at + 1));
      if (record->IsDuplicate()) ++w.duplicates;
      if (std::binary_search(candidates.begin(), candidates.end(), record->key)) {
        w.lower.assign(address);
        ToLowerInPlace(w.lower);
        w.utf8.clear();
        AppendUtf16AsUtf8(w.lower, w.utf8);
        ++w.repeats[w.utf8];
      }
      if (at != std::u16string_view::npos && role_shapes.MayHold(address.substr(0, at))) {
        w.mailbox.assign(address.substr(0, at));
        ToLowerInPlace(w.mailbox);
        if (role_mailboxes.contains(w.mailbox)) {
          ++w.role_lines;
          w.utf8.clear();
          AppendUtf16AsUtf8(w.mailbox, w.utf8);
          ++w.roles[w.utf8];
        }
      }
      if (mail_domains && mail_domains->Rejects(*record, line, w.mail_domain)) {
        ++w.lines_without_mail;
        w.domains_without_mail.insert(w.mail_domain);
      }
    }

    // What correct would make of the line. A line the repair leaves as read
    // is the text the loader parsed: its record answers for it.
    const bool changed = RepairLine(repair, line, w.working);
    if (changed) ++w.correct_changed;
    if (!IsRepairedLineValid(job, w.working, correct_zones,
                             changed || !record ? nullptr : &*record)) {
      ++w.correct_unrepaired;
    }

    // Whether the filter would drop it, decided as the filter decides.
    if (use_filter) {
      LineFilter& filter = filters[worker];
      AddressLine parsed;
      parsed.position = position;
      const bool keep =
          job.ParseLine(line, parsed, filter_zones)
              ? filter.Keep(line, parsed) &&
                    !(filter_no_mail && mail_domains->Rejects(parsed, line, w.mail_domain))
              : !filter_options.del_invalid;
      filter.TakeTooCostly();
      if (!keep) ++w.filter_dropped;
    }
    return 0;
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts);

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());
  const bool sound = pass.Close() && !job.stop_requested();
  job.ClearRecords();
  if (!sound) return false;

  ListReport report;
  report.list_path = Utf16ToUtf8(job.source_path());
  report.lines = pass.number();
  DomainCounts all_domains;
  CountMap repeats;
  CountMap roles;
  std::unordered_set<std::string> without_mail;
  std::uint64_t lines_without_mail = 0;
  std::uint64_t filter_dropped = 0;
  if (count_international) report.international_lines = 0;
  for (WorkerCounts& w : workers) {
    if (count_international) *report.international_lines += w.international;
    report.empty_lines += w.empty;
    report.valid_lines += w.valid;
    report.invalid_lines += w.invalid;
    report.named_lines += w.named;
    report.duplicate_lines += w.duplicates;
    report.correct_would_change += w.correct_changed;
    report.correct_could_not_repair += w.correct_unrepaired;
    report.role_lines += w.role_lines;
    filter_dropped += w.filter_dropped;
    lines_without_mail += w.lines_without_mail;
    w.domains.Flush();
    all_domains.Add(w.domains);
    Add(repeats, w.repeats);
    Add(roles, w.roles);
    without_mail.insert(w.domains_without_mail.begin(), w.domains_without_mail.end());
    w = WorkerCounts();  // its memory back before the next table is made
  }
  // The domains by their UTF-8 text, which the report lists.
  CountMap domains;
  all_domains.ForEach([&domains](std::u16string_view domain, std::uint64_t lines) {
    std::string name;
    AppendUtf16AsUtf8(domain, name);
    domains[std::move(name)] += lines;
  });
  all_domains = DomainCounts();
  report.bare_lines = report.valid_lines - report.named_lines;
  report.distinct_addresses = report.valid_lines - report.duplicate_lines;
  // Only addresses on more than one line are repeated.
  std::erase_if(repeats, [](const auto& entry) { return entry.second < 2; });
  report.top_addresses = Largest(repeats, kTopAddresses);
  report.distinct_domains = domains.size();
  report.top_domains = Largest(domains, kTopDomains);
  CountMap top_levels;
  for (const auto& [domain, lines] : domains) {
    const std::size_t dot = domain.rfind('.');
    top_levels[dot == std::string::npos ? domain : domain.substr(dot + 1)] += lines;
  }
  report.top_level_domains = Largest(top_levels, top_levels.size());
  std::uint64_t top5 = 0;
  for (std::size_t i = 0; i < report.top_domains.size() && i < 5; ++i) {
    top5 += report.top_domains[i].lines;
  }
  report.top5_domain_share =
      report.valid_lines == 0 ? 0.0
                              : static_cast<double>(top5) / static_cast<double>(report.valid_lines);
  // Dedupe keeps the first line of every address and nothing else.
  report.dedupe_would_remove = report.lines - report.distinct_addresses;
  if (use_filter) report.filter_would_drop = filter_dropped;
  if (mail_domains) {
    report.domains_without_mail = without_mail.size();
    report.lines_without_mail = lines_without_mail;
  }
  report.top_roles = Largest(roles, kTopRoles);

  job.Log(ids::kReportDone, report.lines, report.valid_lines, report.duplicate_lines,
          report.invalid_lines);
  JobTally& tally = job.tally();
  tally.lines_read = report.lines;
  tally.invalid_lines = report.empty_lines + report.invalid_lines;
  tally.report = std::move(report);
  return true;
}

}  // namespace plk
