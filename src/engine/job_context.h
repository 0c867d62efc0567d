// JobContext: what an action receives - the job description, the job's
// reports and controls (Job), the file system and codec, the list loader and
// the result files. The members forward to those parts, so an action reads
// as one sequence of calls on its job; each part is a unit of its own
// (job.h, lists/list_loader.h, result_files.h) with its own tests.
//
// Ownership: borrows every part; JobRun owns them for the length
// of one job. Thread-safety: the job's worker thread only, except what an
// action's helper threads use while a parallel pass runs: stop_requested(),
// paused(), ParseLine(), FormatLine(), codec(), and SameAsLoadedAddress()
// with a reader and buffer of the caller's - all of them read only.
#ifndef PLK_ENGINE_JOB_CONTEXT_H_
#define PLK_ENGINE_JOB_CONTEXT_H_

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "address/address_line.h"
#include "address/domain_lists.h"
#include "address/domain_typo_table.h"
#include "address/intl_address.h"
#include "app/file_system.h"
#include "app/settings_store.h"
#include "engine/job.h"
#include "engine/job_request.h"
#include "engine/result_files.h"
#include "lists/code_page.h"
#include "lists/list_loader.h"

namespace plk {

class AddressMap;
class CStdioFileEx;
class MappedListFile;

class JobContext {
 public:
  // `settings` is the job's snapshot of the settings, which `job_request` was read
  // from; an action run under another number reads its options there.
  JobContext(Job& job, const JobRequest& job_request, const SettingsStore& settings, FileSystem& fs,
             std::shared_ptr<const TextCodec> codec, ListLoader& loader, ResultFiles& files,
             unsigned worker_count = 1,
             std::uint64_t memory_budget = std::numeric_limits<std::uint64_t>::max())
      : job_(job),
        job_request_(job_request),
        settings_(settings),
        fs_(fs),
        codec_(std::move(codec)),
        loader_(loader),
        files_(files),
        worker_count_(worker_count),
        memory_budget_(memory_budget) {}
  JobContext(const JobContext&) = delete;
  JobContext& operator=(const JobContext&) = delete;

  // ---- The job description ----
  const JobRequest& job_request() const { return job_request_; }
  // The options of an action: the job's own when the job runs that action,
  // else read from the settings (an action run under another number).
  template <typename Options>
  Options options() const {
    if (const auto* own = std::get_if<Options>(&job_request_.options)) return *own;
    return ReadActionOptions<Options>(settings_);
  }
  const std::u16string& source_path() const { return job_request_.source; }
  const std::shared_ptr<const TextCodec>& codec() const { return codec_; }
  FileSystem& fs() { return fs_; }
  // Worker threads for the parallel passes (JobRequest::threads, see
  // thread_count.h); 1 runs every pass on the job's own thread.
  unsigned worker_count() const { return worker_count_; }
  // The bytes the action's in-memory tables may take (engine/memory_budget.h);
  // a job whose tables would take more goes the way that spills to the
  // temporary folder, where the action has one.
  std::uint64_t memory_budget() const { return memory_budget_; }

  // ---- Reports and controls (Job) ----
  Job& job() { return job_; }
  bool stop_requested() const { return job_.stop_requested(); }
  bool paused() const { return job_.paused(); }
  bool detail_logging() const { return job_.detail_logging(); }
  template <typename... Args>
  void SetStatus(int id, const Args&... args) {
    job_.SetStatus(id, args...);
  }
  template <typename... Args>
  void Log(int id, const Args&... args) {
    job_.Log(id, args...);
  }
  template <typename... Args>
  void Warn(int id, const Args&... args) {
    job_.Warn(id, args...);
  }
  template <typename... Args>
  void LogFailure(int error, int id, const Args&... args) {
    job_.LogFailure(error, id, args...);
  }
  template <typename... Args>
  void LogDetail(int id, const Args&... args) {
    job_.LogDetail(id, args...);
  }
  JobTally& tally() { return job_.tally(); }
  template <typename... Args>
  void LogText(std::u16string_view format, const Args&... args) {
    job_.LogText(format, args...);
  }
  void SetProgress(int percent) { job_.SetProgress(percent); }
  void StepProgress(std::uint64_t position, std::uint64_t total, int& last) {
    job_.StepProgress(position, total, last);
  }
  void WaitWhilePaused() { job_.WaitWhilePaused(); }

  // ---- Source and result files (ResultFiles) ----
  bool OpenSource(CStdioFileEx& file, std::uint64_t& total) {
    return files_.OpenSource(file, total);
  }
  bool MakeTempPath(std::u16string& path) { return files_.MakeTempPath(path); }
  bool CreateTempFile(std::u16string& path, CStdioFileEx& file) {
    return files_.CreateTempFile(path, file);
  }
  // Commits (or drops) the result, then frees the records of the loaded list.
  bool CommitResult(bool move, bool delete_temp, const std::u16string& temp_path) {
    const bool moved = files_.CommitResult(move, delete_temp, temp_path);
    loader_.ClearRecords();
    return moved;
  }
  // Keeps a complete result that must not replace its target (see
  // ResultFiles::KeepResult), then frees the records of the loaded list.
  bool KeepResult(const std::u16string& temp_path) {
    const bool moved = files_.KeepResult(temp_path);
    loader_.ClearRecords();
    return moved;
  }
  // A list the action reads by itself (not through LoadList or OpenSource):
  // ListsUnchanged checks it too.
  void NoteListRead(const std::u16string& path) { files_.NoteListRead(path); }
  // True when every list the job read - loaded, opened as the source, or
  // noted - is still the file it read; otherwise logs "The file '%s' was
  // changed while it was being processed" and returns false.
  bool ListsUnchanged() { return loader_.LoadedListsUnchanged() && files_.ListsUnchanged(); }
  bool FinishOutputFile(CStdioFileEx& file) { return files_.FinishOutputFile(file); }
  bool CheckInputFile(const CStdioFileEx& file) { return files_.CheckInputFile(file); }

  // ---- Parsed lists (ListLoader) ----
  ListLoader& loader() { return loader_; }
  bool LoadList(const std::u16string& path, AddressMap& map,
                ListLoader::MapNeed need = ListLoader::MapNeed::kTable) {
    return loader_.LoadList(path, map, need);
  }
  bool SameAsLoadedAddress(const AddressLine& record, std::u16string_view line,
                           std::uint32_t index) {
    return loader_.SameAsLoadedAddress(record, line, index);
  }
  std::uint32_t FindLoadedAddress(const AddressMap& map, const AddressLine& record,
                                  std::u16string_view line) {
    return loader_.FindLoadedAddress(map, record, line);
  }
  bool SameAsLoadedAddress(const AddressLine& record, std::u16string_view line, std::uint32_t index,
                           MappedListFile& text, std::u16string& buffer) const {
    return loader_.SameAsLoadedAddress(record, line, index, text, buffer);
  }
  std::u16string loaded_list_path() const { return loader_.loaded_list_path(); }
  void ReleaseLoadedPages() { loader_.ReleaseLoadedPages(); }
  void PrefetchLoadedLine(std::int64_t position) const { loader_.PrefetchLoadedLine(position); }
  bool LoadedListsUnchanged() { return loader_.LoadedListsUnchanged(); }
  RecordList& records() { return loader_.records(); }
  void ClearRecords() { loader_.ClearRecords(); }

  // ---- Domain lists the action owns (domain_list_files.h) ----
  bool LoadFirstLevelDomains(FirstLevelDomainSet& zones);
  bool LoadKnownDomains(KnownDomainTable& table);
  bool LoadMailDomains(DomainTypoTable& table);
  void LoadKnownDomainsQuietly(KnownDomainTable& table);

  // ---- The parser ----
  // The job's address syntax (the IntlAddresses setting).
  AddressSyntax address_syntax() const {
    return job_request_.intl_addresses ? AddressSyntax::kInternational : AddressSyntax::kAscii;
  }
  // Whether two addresses found by the parser are the same address, as the
  // job's syntax compares them.
  bool SameAddressText(std::u16string_view a, std::u16string_view b) const {
    return plk::SameAddressText(a, b, address_syntax());
  }
  // Parses a line with the job's syntax; with `zones` (a loaded Zones.txt)
  // the address's zone must be one of them.
  bool ParseLine(std::u16string_view line, AddressLine& record,
                 const FirstLevelDomainSet* zones = nullptr) const;
  // Formats a record against its line; false when the record does not fit
  // the line (a damaged cache), which callers treat as an invalid line.
  bool FormatLine(const AddressLine& record, std::u16string_view line, std::u16string& out) const;

 private:
  Job& job_;
  const JobRequest& job_request_;
  const SettingsStore& settings_;
  FileSystem& fs_;
  std::shared_ptr<const TextCodec> codec_;
  ListLoader& loader_;
  ResultFiles& files_;
  unsigned worker_count_;
  std::uint64_t memory_budget_;
};

}  // namespace plk

#endif  // PLK_ENGINE_JOB_CONTEXT_H_
