// Writing the host's files back: the whole set prepared before the first file changes, each file
// kept as the host made it (owner, group, mode, links), and no temporary file a planted name can
// redirect or that outlives the door.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/linux/descriptor.h"
#include "platform/linux/door_error.h"
#include "platform/linux/file_walk.h"
#include "platform/linux/files.h"

namespace tessera::platform {
namespace {

// ".tessera-<pid>-<8 hex digits>": hidden, so a host listing its node directory does not see it,
// and carrying the pid so that the next door knows when its writer is gone.
constexpr std::string_view kTempPrefix = ".tessera-";

std::string TempName() {
  unsigned char random[4];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    auto now = static_cast<unsigned>(::time(nullptr)) ^ static_cast<unsigned>(::getpid());
    std::memcpy(random, &now, sizeof random);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kTempPrefix);
  name += std::to_string(::getpid()) + "-";
  for (unsigned char b : random) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The pid in a write-back's temporary name, or 0 when the name is not one. Older doors named the
// file "<drop file>.tessera-<pid>"; their leftovers are taken too.
pid_t TempOwnerPid(std::string_view name) {
  std::string_view digits;
  if (name.substr(0, kTempPrefix.size()) == kTempPrefix) {
    std::string_view rest = name.substr(kTempPrefix.size());
    auto dash = rest.find('-');
    if (dash == std::string_view::npos) return 0;
    std::string_view hex = rest.substr(dash + 1);
    if (hex.size() != 8 || hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) return 0;
    digits = rest.substr(0, dash);
  } else {
    auto at = name.rfind(".tessera-");
    if (at == std::string_view::npos || at == 0) return 0;
    digits = name.substr(at + kTempPrefix.size());
  }
  if (!AllDigits(digits)) return 0;
  long pid = std::strtol(std::string(digits).c_str(), nullptr, 10);
  return pid > 0 && pid <= 0x3fffffff ? static_cast<pid_t>(pid) : 0;
}

// The folder dir names, opened so that it can be listed and synced; invalid when the door may
// only pass through it.
Descriptor ReadableFolder(int dir) { return Descriptor(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

// Calls take(name) for each entry of folder, a descriptor ReadableFolder opened and not yet read
// from. The entries are read onto the stack: a write-back at the end of a visit would otherwise
// grow the heap for a listing of a few names.
template <typename Take>
void ForEachEntry(int folder, Take take) {
  alignas(8) char entries[4096];
  for (;;) {
    const ssize_t n = ::getdents64(folder, entries, sizeof entries);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      take(static_cast<const char*>(entry->d_name));
      at += entry->d_reclen;
    }
  }
}

// Removes name from dir when it is a temporary a dead door of this user left.
void RemoveIfStale(int dir, const char* name) {
  pid_t pid = TempOwnerPid(name);
  if (pid == 0 || pid == ::getpid()) return;
  if (::kill(pid, 0) == 0 || errno != ESRCH) return;  // its writer may still be at work
  struct stat st{};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  // Only what a door of this user can have left: never another user's file, a link or a FIFO.
  // A door run as root gives its replacement the host file's owner before it lands, so root
  // takes one of any owner, but never a name that some other file also has.
  if (!S_ISREG(st.st_mode)) return;
  if (st.st_uid != ::geteuid() && (::geteuid() != 0 || st.st_nlink != 1)) return;
  ::unlinkat(dir, name, 0);
}

// The host's access lists and other attributes live on the inode; a new file would not carry them.
// Security labels are set by the system for every new file and do not count.
bool HasOwnAttributes(int fd) {
  char names[4096];
  ssize_t n = ::flistxattr(fd, names, sizeof names);
  if (n < 0) return errno == ERANGE;
  for (ssize_t i = 0; i < n;) {
    std::string_view name(names + i);
    if (name.substr(0, 9) != "security.") return true;
    i += static_cast<ssize_t>(name.size()) + 1;
  }
  return false;
}

// One file of the set, from its preparation to its landing.
struct Target {
  const FileChange* change = nullptr;
  std::string path;           // as the walk found it, every link followed
  Descriptor file;            // the host's file, or invalid when it is missing
  struct stat st{};
  struct stat dir_st{};       // the folder's, which the journal binds the change to (a set's only)
  bool existed = false;       // the host's file was there (file is let go once it is replaced)
  std::string old_bytes;      // what the change overwrites, to put back if a later file fails
  Descriptor dir;             // the folder holding the file, as the walk reached it
  bool dir_readable = false;  // dir was opened to be listed and synced, not only passed through
  std::string base;           // the file's name in dir
  Descriptor replacement;     // the complete new file, when the file is replaced by a rename
  std::string temp_name;      // the replacement's name in dir
  bool no_room_for_replacement = false;  // written in place because no new file could be made
  bool landed = false;

  Target() = default;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() {
    if (!landed && !temp_name.empty()) ::unlinkat(dir.get(), temp_name.c_str(), 0);
  }

  void DiscardReplacement() {
    if (!temp_name.empty()) ::unlinkat(dir.get(), temp_name.c_str(), 0);
    temp_name.clear();
    replacement = Descriptor();
  }
};

// Creates the complete new file in dir, unnamed where the file system allows, so that no name is
// ever opened that someone else could have planted. False when it cannot be made: the file is
// then written in place.
bool MakeReplacement(Target& t) {
  const std::string& contents = t.change->contents;
  int fd = ::openat(t.dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  bool unnamed = fd >= 0;
  for (int attempt = 0; fd < 0 && attempt < 20; ++attempt) {
    t.temp_name = TempName();
    // O_EXCL never follows a link and fails on any name that is already there.
    fd = ::openat(t.dir.get(), t.temp_name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      t.temp_name.clear();
      if (errno != EEXIST) {
        t.no_room_for_replacement = errno == ENOSPC || errno == EDQUOT;
        return false;
      }
    }
  }
  if (fd < 0) return false;
  t.replacement = Descriptor(fd);
  try {
    // Owner first: changing owners clears set-id bits, which the mode then restores. A group the
    // door's user is not in cannot be given: the file is then written in place.
    if (t.file.valid() && ::fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
      t.DiscardReplacement();
      return false;
    }
    // A drop file the host removed meanwhile comes back as hosts create theirs.
    mode_t mode = t.file.valid() ? (t.st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) {
      t.DiscardReplacement();
      return false;
    }
    // A disk too full for the new contents is an error, not a reason to write in place.
    WriteAll(fd, contents);
    if (::fsync(fd) != 0) ThrowErrno(errno);
  } catch (const DoorError&) {
    t.DiscardReplacement();
    throw;
  }
  if (unnamed) {
    // Give it a name beside the file, now, so that landing is one rename. The name is fresh and
    // linkat never follows or replaces what is there.
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 20; ++attempt) {
      t.temp_name = TempName();
      if (::linkat(AT_FDCWD, proc.c_str(), t.dir.get(), t.temp_name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
      if (errno != EEXIST &&
          ::linkat(fd, "", t.dir.get(), t.temp_name.c_str(), AT_EMPTY_PATH) == 0)
        return true;
      int error = errno;
      t.temp_name.clear();
      if (error != EEXIST) break;
    }
    t.replacement = Descriptor();
    return false;
  }
  return true;
}

// Room for the new contents in the file itself, so that writing in place cannot run out of disk
// half-way through.
void ReserveInPlace(Target& t, off_t end) {
  if (end <= t.st.st_size) return;
  if (::fallocate(t.file.get(), FALLOC_FL_KEEP_SIZE, 0, end) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
    ThrowErrno(errno);
}

// The file and its folder, walked once: everything after works relative to the folder held.
// Opening for writing is the test of the file's own protection: a file the door may not write is
// refused here, before anything changes.
void Open(Target& t) {
  const bool whole = t.change->record_offset < 0;
  // A drop file the host removed meanwhile is written anew; anything else is the error it is.
  WalkedFile file = OpenWalked(t.change->name, {.flags = O_RDWR, .folder = true, .missing_ok = whole});
  t.path = std::move(file.path);
  t.file = std::move(file.fd);
  t.existed = t.file.valid();
  t.st = file.st;
  t.dir = std::move(file.dir);
  t.base = std::move(file.name);
  // The same folder, opened so that the one descriptor lists it for the tidying and syncs it once
  // the file has landed; one the door may only pass through is kept as the walk reached it.
  if (Descriptor readable = ReadableFolder(t.dir.get()); readable.valid()) {
    t.dir = std::move(readable);
    t.dir_readable = true;
  }
}

// in_a_set: other files land with this one, and it is put back when a later one fails.
void Prepare(Target& t, bool in_a_set) {
  const FileChange& change = *t.change;
  if (change.record_offset >= 0) {
    off_t offset = static_cast<off_t>(change.record_offset);
    t.old_bytes = ReadAt(t.file.get(), change.contents.size(), offset);
    ReserveInPlace(t, offset + static_cast<off_t>(change.contents.size()));
    return;
  }
  bool renamable = true;
  if (t.file.valid()) {
    struct stat entry{};
    // The name must still be this very file, and it must be its only name.
    renamable = ::fstatat(t.dir.get(), t.base.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                entry.st_dev == t.st.st_dev && entry.st_ino == t.st.st_ino && t.st.st_nlink == 1 &&
                (::geteuid() == 0 || t.st.st_uid == ::geteuid()) && !HasOwnAttributes(t.file.get());
  }
  // What the change overwrites is kept to be put back: written in place, a failure half-way puts
  // it back; replaced, only a later file of the set failing does, as a lone file's rename either
  // lands whole or not at all.
  const auto keep_old_bytes = [&t] { t.old_bytes = ReadAt(t.file.get(), static_cast<std::size_t>(t.st.st_size), 0); };
  if (renamable && MakeReplacement(t)) {
    if (in_a_set && t.existed) keep_old_bytes();
    return;
  }
  if (!t.file.valid()) throw DoorError{errnum::kPermissionDenied};
  keep_old_bytes();
  ReserveInPlace(t, static_cast<off_t>(change.contents.size()));
}

void WriteInPlace(int fd, std::string_view contents, off_t old_size, bool sync = true) {
  WriteAllAt(fd, contents, 0);
  if (static_cast<off_t>(contents.size()) < old_size && ::ftruncate(fd, static_cast<off_t>(contents.size())) != 0)
    ThrowErrno(errno);
  if (sync && ::fsync(fd) != 0) ThrowErrno(errno);
}

// A folder opened to pass through only (O_PATH) cannot be synced as it is: it is opened for that.
void SyncDirectory(int dir) {
  if (::fsync(dir) == 0 || errno != EBADF) return;
  if (Descriptor sync = ReadableFolder(dir); sync.valid()) ::fsync(sync.get());
}

// Lands the change without waiting for the disk: the set is synced once, when every file of it
// has landed.
void Land(Target& t) {
  const FileChange& change = *t.change;
  if (change.record_offset >= 0) {
    WriteAllAt(t.file.get(), change.contents, static_cast<off_t>(change.record_offset));
  } else if (t.replacement.valid()) {
    // Let go of the host's file first: the rename then frees it at once, rather than keeping it
    // for this descriptor and freeing it on a disk change of its own when that is closed.
    t.file = Descriptor();
    if (::renameat(t.dir.get(), t.temp_name.c_str(), t.dir.get(), t.base.c_str()) != 0) ThrowErrno(errno);
    t.temp_name.clear();
  } else {
    WriteInPlace(t.file.get(), change.contents, t.st.st_size, false);
  }
  t.landed = true;
}

// What was written in place reaches the disk, and so do the renames, or a crash can bring an old
// file back.
void SyncLanded(const std::vector<std::unique_ptr<Target>>& targets) {
  for (const auto& t : targets) {
    if (!t->replacement.valid() && ::fsync(t->file.get()) != 0) ThrowErrno(errno);
    if (t->replacement.valid()) SyncDirectory(t->dir.get());
  }
}

// A set of files lands as one through a journal beside them: every new content, written and
// synced under a temporary name and then named ".tessera-set-<pid>" (the moment the set counts as
// written), before the first file changes; removed once every file has landed and reached the
// disk. The writer holds a lock on it while it lands the set. A door killed between the two
// leaves the journal, and whoever comes next to that folder lands the whole set again from it
// before reading any file of it. Landing again is harmless: it writes the same bytes at the same
// places. Each entry names its file by the whole path the walk took and is bound to the folder it
// was written for (device and inode), and so is the journal itself: one moved to another folder,
// or a path that no longer reaches that folder, lands nothing.
constexpr std::string_view kJournalPrefix = ".tessera-set-";
constexpr std::string_view kJournalHeader = "tessera write-back set 2\n";
constexpr std::string_view kJournalEnd = "end\n";
constexpr std::size_t kJournalLimit = kHostTextFileLimit * 4;

std::string JournalName(pid_t pid) { return std::string(kJournalPrefix) + std::to_string(pid); }

std::string FolderId(const struct stat& st) {
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// The path from the root: a journal may be finished by a door started in another folder.
std::string FromRoot(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) ThrowErrno(errno);
  return InFolder(cwd, path);
}

std::string JournalText(const std::vector<std::unique_ptr<Target>>& targets, const struct stat& home) {
  std::string text(kJournalHeader);
  text += FolderId(home) + "\n";
  for (const auto& t : targets) {
    const FileChange& change = *t->change;
    const std::string path = FromRoot(t->path);
    text += std::to_string(change.record_offset) + " " + FolderId(t->dir_st) + " " + std::to_string(path.size()) +
            " " + std::to_string(change.contents.size()) + "\n" + path + change.contents + "\n";
  }
  text += kJournalEnd;
  return text;
}

// One file of a journal: where it goes and its new bytes.
struct JournalEntry {
  std::int64_t offset = -1;
  unsigned long long dev = 0, ino = 0;  // the folder the file was in
  std::string path, contents;
};

// The entries of a complete journal and the folder it was written in; false for anything else.
bool ParseJournal(std::string_view text, std::string& home, std::vector<JournalEntry>& entries) {
  if (text.substr(0, kJournalHeader.size()) != kJournalHeader) return false;
  text.remove_prefix(kJournalHeader.size());
  const auto home_end = text.find('\n');
  if (home_end == std::string_view::npos) return false;
  home = std::string(text.substr(0, home_end));
  text.remove_prefix(home_end + 1);
  while (text != kJournalEnd) {
    auto line_end = text.find('\n');
    if (line_end == std::string_view::npos) return false;
    std::string head(text.substr(0, line_end));
    long long offset = 0;
    unsigned long long dev = 0, ino = 0, path_size = 0, contents_size = 0;
    char extra = 0;
    if (std::sscanf(head.c_str(), "%lld %llu %llu %llu %llu%c", &offset, &dev, &ino, &path_size, &contents_size,
                    &extra) != 5 ||
        offset < -1 || path_size == 0)
      return false;
    text.remove_prefix(line_end + 1);
    if (path_size > text.size() || contents_size + 1 > text.size() - path_size) return false;
    JournalEntry entry{offset, dev, ino, std::string(text.substr(0, path_size)),
                       std::string(text.substr(path_size, contents_size))};
    text.remove_prefix(path_size + contents_size);
    if (text.empty() || text[0] != '\n') return false;
    text.remove_prefix(1);
    if (entry.path[0] != '/') return false;
    entries.push_back(std::move(entry));
  }
  return true;
}

// Writes the journal of the set in dir, locked for as long as the set lands; an invalid
// descriptor (and the set lands without one) when the folder takes no new file. The journal is
// then named dir's JournalName(getpid()).
Descriptor WriteJournal(int dir, const std::string& text) {
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 20; ++attempt) {
    temp = TempName();
    fd = ::openat(dir, temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return {};
  }
  if (fd < 0) return {};
  Descriptor journal(fd);
  try {
    // Locked before it has its name: a journal under its name and not locked is a dead door's.
    if (::flock(fd, LOCK_EX) != 0) ThrowErrno(errno);
    WriteAll(fd, text);
    if (::fsync(fd) != 0) ThrowErrno(errno);
  } catch (const DoorError&) {
    ::unlinkat(dir, temp.c_str(), 0);
    throw;
  }
  if (::renameat(dir, temp.c_str(), dir, JournalName(::getpid()).c_str()) != 0) {
    ::unlinkat(dir, temp.c_str(), 0);
    return {};
  }
  SyncDirectory(dir);
  return journal;
}

void RemoveJournal(int dir) {
  ::unlinkat(dir, JournalName(::getpid()).c_str(), 0);
  SyncDirectory(dir);
}

// Lands one journal entry again, in place: the file's own inode keeps what the host set. The
// path is walked as every open is, and must still reach the folder the entry was written for.
void LandAgain(const JournalEntry& entry) {
  const bool whole = entry.offset < 0;
  WalkedFile file = OpenWalked(entry.path, {.flags = O_RDWR, .folder = true, .missing_ok = whole});
  struct stat dir{};
  if (::fstat(file.dir.get(), &dir) != 0) ThrowErrno(errno);
  if (dir.st_dev != entry.dev || dir.st_ino != entry.ino) throw DoorError{errnum::kPermissionDenied};
  if (!file.fd.valid()) {
    file.fd = Descriptor(
        ::openat(file.dir.get(), file.name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
    if (!file.fd.valid() || ::fstat(file.fd.get(), &file.st) != 0) ThrowErrno(errno);
    if (!S_ISREG(file.st.st_mode)) throw DoorError{errnum::kBadFileName};
  }
  if (whole)
    WriteInPlace(file.fd.get(), entry.contents, file.st.st_size);
  else
    WriteAllAt(file.fd.get(), entry.contents, static_cast<off_t>(entry.offset));
  if (::fsync(file.fd.get()) != 0) ThrowErrno(errno);
}

// What one look at a folder does for the write-back.
struct Tidying {
  bool finish_sets = true;      // land the sets dead doors left
  bool remove_stale = true;     // remove the temporaries dead doors left
  bool dry_run = false;         // only say which sets would be landed
};

// One listing of dir: every set whose door was killed while it landed is finished (or, in a dry
// run, named), and the temporaries dead doors left are removed. Only journals of the door's user,
// written in this folder and no longer locked by their writer, are acted on: one planted by anyone
// else would tell the door what to write where. Comes back with the journals' names.
// dir is a folder ReadableFolder opened and not yet listed.
std::vector<std::string> TidyFolder(int dir, const Tidying& how) {
  std::vector<std::string> journals;
  ForEachEntry(dir, [&](const char* entry) {
    std::string_view name = entry;
    if (name.substr(0, kJournalPrefix.size()) == kJournalPrefix) {
      if (how.finish_sets && AllDigits(name.substr(kJournalPrefix.size()))) journals.emplace_back(name);
    } else if (how.remove_stale && !how.dry_run) {
      RemoveIfStale(dir, entry);
    }
  });
  std::vector<std::string> finished;
  struct stat here{};
  if (!journals.empty() && ::fstat(dir, &here) != 0) return {};
  for (const std::string& name : journals) {
    Descriptor journal(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A lock taken is its writer gone, whatever its pid now names; held, the set is still landing.
    if (!journal.valid() || ::flock(journal.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat st{};
    // No link: one another door finished and removed while this one waited is no set any more.
    if (::fstat(journal.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        (st.st_mode & 077) != 0 || static_cast<std::uintmax_t>(st.st_size) > kJournalLimit)
      continue;
    std::string text = ReadAt(journal.get(), static_cast<std::size_t>(st.st_size), 0);
    std::string home;
    std::vector<JournalEntry> entries;
    // Only a complete journal is ever named so; anything else is no set of ours.
    if (!ParseJournal(text, home, entries)) {
      if (!how.dry_run) ::unlinkat(dir, name.c_str(), 0);
      continue;
    }
    // Written for another folder: not this folder's set, whoever moved it here.
    if (home != FolderId(here)) continue;
    finished.push_back(name);
    if (how.dry_run) continue;
    for (const JournalEntry& entry : entries) LandAgain(entry);
    ::unlinkat(dir, name.c_str(), 0);
    SyncDirectory(dir);
  }
  return finished;
}

// After a later file failed: the files already changed get their old bytes back.
void PutBack(Target& t) {
  try {
    const FileChange& change = *t.change;
    if (change.record_offset >= 0) {
      WriteAllAt(t.file.get(), t.old_bytes, static_cast<off_t>(change.record_offset));
      ::fsync(t.file.get());
    } else if (t.replacement.valid() && t.existed) {
      WriteInPlace(t.replacement.get(), t.old_bytes, static_cast<off_t>(change.contents.size()));
    } else if (t.file.valid()) {
      WriteInPlace(t.file.get(), t.old_bytes, static_cast<off_t>(change.contents.size()));
    }
  } catch (const DoorError&) {
  }
}

}  // namespace

WriteBackNotes WriteFilesTogether(const std::vector<FileChange>& changes, std::vector<std::string>* removed) {
  std::vector<std::unique_ptr<Target>> targets;
  for (const FileChange& change : changes) {
    targets.push_back(std::make_unique<Target>());
    Target& t = *targets.back();
    t.change = &change;
    const bool whole = change.record_offset < 0;
    try {
      Open(t);
    } catch (const DoorError& e) {
      if (removed == nullptr || !whole || (e.number != errnum::kPathNotFound && e.number != errnum::kFileNotFound))
        throw;
      removed->push_back(change.name);
      continue;
    }
    if (removed != nullptr && whole && !t.existed) removed->push_back(t.path);
  }
  if (removed != nullptr && !removed->empty()) return {};
  // A set's folders are told apart, and its journal bound to them, by their identity; a lone file
  // needs neither.
  const bool set = targets.size() > 1;
  if (set)
    for (const auto& t : targets)
      if (::fstat(t->dir.get(), &t->dir_st) != 0) ThrowErrno(errno);
  // A set a killed door left half-landed is finished before anything of it is read again: one
  // look at each folder of the set.
  std::vector<std::string> tidied;
  for (const auto& t : targets) {
    const std::string id = FolderId(t->dir_st);
    if (std::find(tidied.begin(), tidied.end(), id) != tidied.end()) continue;
    tidied.push_back(id);
    // A folder the door may only pass through cannot be listed, and has nothing to tidy it can see.
    if (!t->dir_readable) continue;
    try {
      TidyFolder(t->dir.get(), {});
    } catch (const DoorError&) {
      // Such a set is refused when its files are next read; this set's own files are fine.
    }
  }
  for (const auto& t : targets) Prepare(*t, set);
  WriteBackNotes notes;
  for (const auto& t : targets)
    if (t->no_room_for_replacement)
      notes.push_back(t->path + " written in place: no new file could be made beside it (no inode left)");

  // One file lands by itself atomically (a rename, or one record); a set needs its journal, in the
  // folder of its first file.
  Descriptor journal;
  const Target& home = *targets.front();
  if (set) {
    journal = WriteJournal(home.dir.get(), JournalText(targets, home.dir_st));
    if (!journal.valid()) notes.push_back(ParentFolder(home.path) + " takes no new file: the set lands without a journal");
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    try {
      Land(*targets[i]);
    } catch (const DoorError&) {
      for (std::size_t j = i + 1; j-- > 0;) PutBack(*targets[j]);
      if (journal.valid()) RemoveJournal(home.dir.get());
      throw;
    }
  }
  SyncLanded(targets);
  if (journal.valid()) RemoveJournal(home.dir.get());
  return notes;
}

std::vector<std::string> FinishInterruptedSet(const std::string& name, bool dry_run) {
  WalkedFile file;
  try {
    file = OpenWalked(name, {.flags = O_RDONLY, .folder = true, .missing_ok = true});
  } catch (const DoorError& e) {
    // Nothing of a set can be in a folder that is not there; a refusal is what it is.
    if (e.number == errnum::kPathNotFound || e.number == errnum::kFileNotFound) return {};
    throw;
  }
  const Descriptor folder = ReadableFolder(file.dir.get());
  if (!folder.valid()) return {};
  std::vector<std::string> found = TidyFolder(folder.get(), {.dry_run = dry_run});
  for (std::string& journal : found) journal = InFolder(ParentFolder(file.path), journal);
  return found;
}

WriteBackNotes ReplaceFile(const std::string& name, std::string_view contents) {
  return WriteFilesTogether({FileChange{name, std::string(contents)}});
}

void WriteRecordInPlace(const std::string& name, std::int64_t record_number, std::string_view record) {
  if (record_number < 1) throw DoorError{errnum::kBadRecordNumber};
  std::int64_t offset = (record_number - 1) * static_cast<std::int64_t>(record.size());
  WriteFilesTogether({FileChange{name, std::string(record), offset}});
}

void RemoveStaleTemporaries(const std::string& directory) {
  Descriptor dir = OpenWalkedFolder(directory);
  if (!dir.valid()) return;
  if (const Descriptor folder = ReadableFolder(dir.get()); folder.valid()) TidyFolder(folder.get(), {.finish_sets = false});
}

}  // namespace tessera::platform
