// CProcessingThread: one job - one of the nine actions applied to the lists
// the settings name - and the context every action works in.
//
// Life of a job: the owner constructs it with the settings store, the table of
// actions and a reporter, calls Start() (or InitInstance() on its own thread),
// and after the finished report calls Join(). The job runs exactly once.
// InitInstance() first copies every value of the store into an in-memory
// snapshot and reads only that copy for the rest of the job, so another
// program instance writing the settings meanwhile cannot change where a
// running job commits its result.
//
// Threads: Start() runs the job on a std::thread owned by this object.
// RequestStop(), SetPaused() and TogglePause() may be called from any thread;
// every other member is for the worker thread only (the actions call them).
// All reports reach the JobReporter synchronously on the worker thread.
//
// Failures are reported through the log and a false result; nothing throws
// out of the job.
#ifndef PLK_ENGINE_PROCESSING_THREAD_H_
#define PLK_ENGINE_PROCESSING_THREAD_H_

#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "address/address_line.h"
#include "address/domain_lists.h"
#include "app/job_settings.h"
#include "app/message_format.h"
#include "app/settings_store.h"
#include "app/string_table.h"
#include "engine/action_registry.h"
#include "engine/code_page.h"
#include "app/file_system.h"
#include "engine/huge_page_allocator.h"
#include "engine/job_reporter.h"
#include "engine/job_spec.h"

namespace plk {

class AddressMap;
class MappedListFile;
class CStdioFileEx;

// The records of the list last loaded, in file order.
using RecordList = std::vector<AddressLine, HugePageAllocator<AddressLine>>;

class CProcessingThread {
 public:
  // `settings` is read once, when the job starts; `reporter` may be null (the
  // reports are dropped); `fs` null means RealFileSystem(). None is owned; all
  // must outlive the job.
  CProcessingThread(const SettingsStore& settings, const ActionRegistry& actions,
                    JobReporter* reporter, FileSystem* fs = nullptr);
  ~CProcessingThread();
  CProcessingThread(const CProcessingThread&) = delete;
  CProcessingThread& operator=(const CProcessingThread&) = delete;

  // Starts the worker thread and returns once it has begun the job. False
  // when the thread could not be created (no job runs then).
  bool Start();
  // Waits until the worker thread has ended. Safe to call more than once.
  void Join();
  // The job body: snapshot, the run function of the job's action from the
  // registry (none: the job ends aborted), final status, total time,
  // progress 100, finished. Returns the action's result.
  bool InitInstance();

  // Controls, callable from any thread.
  void RequestStop() { stop_.store(1, std::memory_order_relaxed); }
  void SetPaused(bool paused) { pause_.store(paused ? 1 : 0, std::memory_order_relaxed); }
  // Returns the new state: true when now paused.
  bool TogglePause() { return pause_.fetch_xor(1, std::memory_order_relaxed) == 0; }
  bool stop_requested() const { return stop_.load(std::memory_order_relaxed) != 0; }
  bool paused() const { return pause_.load(std::memory_order_relaxed) != 0; }
  // The action's result, valid after the finished report.
  bool result() const { return result_; }

  // ---- Services for the actions (worker thread only) ----

  // The job's snapshot of the settings.
  JobSettings& settings() { return settings_; }
  // The job as the snapshot describes it (read with the actions' defaults).
  const JobSpec& spec() const { return spec_; }
  // The options of an action: the job's own when the job runs that action,
  // else read from the snapshot (an action run under another number).
  template <typename Options>
  Options options() const {
    if (const auto* own = std::get_if<Options>(&spec_.options)) return *own;
    return ReadActionOptions<Options>(snapshot_);
  }
  const std::u16string& source_path() const { return source_path_; }
  const std::shared_ptr<const TextCodec>& codec() const { return codec_; }
  FileSystem& fs() { return *fs_; }
  // Whether detail lines are kept (the EnableLog setting); when they are not,
  // LogDetail does nothing at all.
  bool detail_logging() const { return detail_logging_; }
  // Worker threads for the parallel passes (JobSpec::threads, see
  // thread_count.h); 1 runs every pass on the job's own thread.
  unsigned worker_count() const { return worker_count_; }

  template <typename... Args>
  void SetStatus(int id, const Args&... args) {
    SendStatus(FormatMessage(LoadText(id), args...));
  }
  template <typename... Args>
  void Log(int id, const Args&... args) {
    SendLog(FormatMessage(LoadText(id), args...), false);
  }
  template <typename... Args>
  void LogDetail(int id, const Args&... args) {
    if (detail_logging_) SendLog(FormatMessage(LoadText(id), args...), true);
  }
  template <typename... Args>
  void LogText(std::u16string_view format, const Args&... args) {
    SendLog(FormatMessage(format, args...), false);
  }
  void SetProgress(int percent);
  // Sends the percentage position x 100 / total when it differs from `last`
  // (which the caller starts at -1), then waits while the job is paused.
  void StepProgress(std::uint64_t position, std::uint64_t total, int& last);
  // Sleeps in 5 ms steps while paused and not stopped.
  void WaitWhilePaused();

  // Opens the job's source list for a pass: status "Loading source file",
  // log "Processing the source file '%s'", failure messages for a missing or
  // empty file. `total` receives the file's length (the progress base).
  bool OpenSource(CStdioFileEx& file, std::uint64_t& total);
  // A path in the temporary folder with a fresh program temporary file name
  // (temp_file_name.h).
  bool MakeTempPath(std::u16string& path);
  // Creates a new temporary result file (exclusively, mode 0600, never through
  // a symbolic link) and opens it for writing.
  bool CreateTempFile(std::u16string& path, CStdioFileEx& file);
  // Moves the closed temporary file over the target (Destination when
  // AnotherDest is set, else Source), or removes it; see result_files.cpp.
  bool CommitResult(bool move, bool delete_temp, const std::u16string& temp_path);
  // Closes a result file the action wrote. When any write to it failed (a
  // full disk, an I/O error) logs "Unable to write to file '%s'" and returns
  // false: such a result must never be committed.
  bool FinishOutputFile(CStdioFileEx& file);
  // After a pass over an input file: when reading it failed part-way, logs
  // "Unable to read file '%s'" and returns false, so that a partial read is
  // never taken for the whole file.
  bool CheckInputFile(const CStdioFileEx& file);
  void ClearRecords();
  // Removes the program temporary files that killed runs left behind where
  // this job makes its own (the temporary folder, beside the lists it reads
  // and its destination, the data folder), with a detail line for each.
  void RemoveStaleTempFiles();

  RecordList& records() { return records_; }

  // ---- Parsed lists (list_loader.cpp) ----

  // Loads the list at `path` into the job record list and `map`, from its
  // cache file when that matches the list's bytes, else by parsing it (and
  // then writing the cache). Every record whose address occurred earlier gets
  // the duplicate mark; two records count as the same address only when their
  // addresses compare equal, never by key alone. False when the list cannot
  // be opened, is empty, has no valid line, or the job was stopped.
  bool LoadList(const std::u16string& path, AddressMap& map);

  // Whether the address of `record` (cut from `line`) equals the address of
  // record `index` of the list last loaded, compared case-insensitively.
  // Reads that record's line again from the list; false when it cannot.
  bool SameAsLoadedAddress(const AddressLine& record, std::u16string_view line,
                           std::uint32_t index);
  // The same with a reader and a line buffer of the caller's, so that several
  // threads can compare at once: `text` must map the list last loaded (its
  // path is loaded_list_path()). Reads only the job record list otherwise.
  bool SameAsLoadedAddress(const AddressLine& record, std::u16string_view line, std::uint32_t index,
                           MappedListFile& text, std::u16string& buffer) const;
  // The path of the list last loaded (empty before the first load).
  std::u16string loaded_list_path() const {
    return loaded_lists_.empty() ? std::u16string() : loaded_lists_.back().path;
  }
  // Drops the pages of the list last loaded that this process has mapped
  // (they stay in the page cache and come back when read again), so that a
  // long pass does not keep the whole list resident.
  void ReleaseLoadedPages();
  // Hint: the bytes at `position` of the list last loaded will be read soon.
  void PrefetchLoadedLine(std::int64_t position) const;

  // The index of the record of the list last loaded that holds the same
  // address as `record` (cut from `line`), or AddressMap::kNotFound. The key
  // finds the candidates; the address text decides.
  std::uint32_t FindLoadedAddress(const AddressMap& map, const AddressLine& record,
                                  std::u16string_view line);

  // After an action's pass: true when every list the job loaded still has the
  // size and modification time it had when it was loaded. Otherwise logs
  // "The file '%s' was changed while it was being processed" and returns
  // false; a result built on a changed list must not be committed.
  bool LoadedListsUnchanged();

  // ---- Domain lists and the parser (domain_list_files.cpp) ----

  // Loads Zones.txt from the program's data folder; true when it holds at
  // least one zone. Reports nothing (the caller logs the failure).
  bool LoadFirstLevelDomains();
  bool CheckFirstLevelDomain(std::u16string_view address) const;
  // Loads domains.txt; logs why when it fails.
  bool LoadKnownDomains();
  void RecoverByKnownDomains(std::u16string& line) const;
  void ClearKnownDomains() { known_domains_.Clear(); }
  bool first_level_active() const { return zones_.active(); }

  // Parses a line (the first-level check applies once Zones.txt is loaded).
  bool ParseLine(std::u16string_view line, AddressLine& record) const;
  // Formats a record against its line; false when the record does not fit
  // the line (a damaged cache), which callers treat as an invalid line.
  bool FormatLine(const AddressLine& record, std::u16string_view line, std::u16string& out) const;

 private:
  // The parse step of LoadList on the job's own thread; false when the list
  // could not be read to its end.
  bool ParseListOnOneThread(CStdioFileEx& list, std::int64_t length, AddressMap& map,
                            std::uint32_t start, std::uint32_t& skipped);

  void SendStatus(const std::u16string& text);
  void SendLog(const std::u16string& text, bool detail);
  void RunOnThread();

  const SettingsStore& store_;
  ActionRegistry actions_;
  JobReporter* reporter_;
  FileSystem* fs_;

  MemorySettingsStore snapshot_;
  JobSettings settings_;
  JobSpec spec_;
  std::shared_ptr<const TextCodec> codec_;
  std::u16string source_path_;
  bool detail_logging_ = false;
  unsigned worker_count_ = 1;
  bool result_ = false;

  std::atomic<int> stop_{0};
  std::atomic<int> pause_{0};
  std::latch started_{1};
  std::thread thread_;

  RecordList records_;
  FirstLevelDomainSet zones_;
  KnownDomainTable known_domains_;

  struct ListStamp {
    std::u16string path;
    FileStatus status;
  };
  std::vector<ListStamp> loaded_lists_;
  // The list last loaded, mapped for reading its lines again.
  std::unique_ptr<class MappedListFile> loaded_text_;
  std::u16string loaded_line_;
};

}  // namespace plk

#endif  // PLK_ENGINE_PROCESSING_THREAD_H_
