/*
 * Keeps open output files in a list ordered by use, with a map from path to list position for
 * lookup. A caller tries Find first; on a miss it makes room with TakeLeastRecent, then calls Open
 * or Adopt, which put the new file at the front of the list. List and map must change together,
 * since the map holds iterators into the list. Files leave through TakeLeastRecent or TakeAll,
 * which pass ownership to the caller.
 */
#include "actions/output_file_cache.h"

#include <sys/resource.h>

#include <algorithm>

namespace plk {

namespace {
constexpr std::size_t kMaxOpenFiles = 64;
// Descriptors left for everything else: the source, the lists, the log.
constexpr rlim_t kSpareDescriptors = 32;
}  // namespace

std::size_t OutputFileCache::DefaultCapacity() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kMaxOpenFiles;
  }
  // Tested before the subtraction below, which is unsigned and would wrap for a limit under 32. A
  // limit of 33 would leave (33 - 32) / 2 = 0, so it gets 1 here as well.
  if (limit.rlim_cur <= kSpareDescriptors + 1) return 1;
  // Half of what is left, so that other parts of the program still find
  // descriptors.
  const rlim_t spare = (limit.rlim_cur - kSpareDescriptors) / 2;
  // A limit of 100 gives 34 files; from 160 upwards the result stays at 64.
  return std::clamp<std::size_t>(static_cast<std::size_t>(spare), 1, kMaxOpenFiles);
}

OutputFileCache::OutputFileCache(std::shared_ptr<const TextCodec> codec, FileSystem* fs,
                                 std::size_t capacity)
    : codec_(std::move(codec)), fs_(fs), capacity_(std::max<std::size_t>(capacity, 1)) {}

CStdioFileEx* OutputFileCache::Find(const std::u16string& path) {
  const auto it = by_path_.find(path);
  if (it == by_path_.end()) return nullptr;
  // Splicing relinks the node without moving the entry, so the iterator stored in the map stays
  // valid.
  files_.splice(files_.begin(), files_, it->second);
  return files_.front().file.get();
}

CStdioFileEx* OutputFileCache::Open(const std::u16string& path, const std::u16string& file_path,
                                    int& error, std::filesystem::path* refused_link) {
  auto file = std::make_unique<CStdioFileEx>(codec_, fs_);
  file->SetCreateMode(create_mode_);
  if (!file->Open(file_path, CStdioFileEx::modeCreate | CStdioFileEx::modeWrite |
                                 CStdioFileEx::modeNoTruncate | CStdioFileEx::typeText) ||
      !file->Seek(0, CStdioFileEx::end)) {
    // The error and the refused link are read before Close, so that they describe the failed open
    // or seek. Nothing has entered the list or the map yet.
    error = file->error();
    if (refused_link != nullptr) *refused_link = file->refused_link();
    file->Close();
    return nullptr;
  }
  files_.push_front(Entry{path, std::move(file)});
  by_path_[path] = files_.begin();
  return files_.front().file.get();
}

CStdioFileEx* OutputFileCache::Adopt(const std::u16string& path, std::unique_ptr<FileHandle> handle,
                                     const std::u16string& file_path, int& error) {
  auto file = std::make_unique<CStdioFileEx>(codec_, fs_);
  if (!file->OpenHandle(
          std::move(handle), file_path,
          CStdioFileEx::modeWrite | CStdioFileEx::modeNoTruncate | CStdioFileEx::typeText) ||
      !file->Seek(0, CStdioFileEx::end)) {
    error = file->error();
    file->Close();
    return nullptr;
  }
  files_.push_front(Entry{path, std::move(file)});
  by_path_[path] = files_.begin();
  return files_.front().file.get();
}

std::unique_ptr<CStdioFileEx> OutputFileCache::TakeLeastRecent() {
  if (files_.empty()) return nullptr;
  std::unique_ptr<CStdioFileEx> file = std::move(files_.back().file);
  // The key lives in the list entry, so the map is cleared of it before pop_back destroys that
  // entry.
  by_path_.erase(files_.back().path);
  files_.pop_back();
  return file;
}

std::vector<std::unique_ptr<CStdioFileEx>> OutputFileCache::TakeAll() {
  std::vector<std::unique_ptr<CStdioFileEx>> out;
  for (Entry& entry : files_) out.push_back(std::move(entry.file));
  files_.clear();
  by_path_.clear();
  return out;
}

}  // namespace plk
