// Writing the host's files back: the whole set prepared before the first file changes, each file
// kept as the host made it (owner, group, mode, links), and no temporary file a planted name can
// redirect or that outlives the door.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/linux/descriptor.h"
#include "platform/linux/door_error.h"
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

// The entries of dir, to be read with readdir and closed with closedir; null when it cannot be read.
DIR* OpenListing(int dir) {
  int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return nullptr;
  DIR* d = ::fdopendir(listing);
  if (d == nullptr) ::close(listing);
  return d;
}

void RemoveStaleIn(int dir) {
  DIR* d = OpenListing(dir);
  if (d == nullptr) return;
  while (dirent* entry = ::readdir(d)) {
    pid_t pid = TempOwnerPid(entry->d_name);
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // its writer may still be at work
    struct stat st{};
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Only what a door of this user can have left: never another user's file, a link or a FIFO.
    // A door run as root gives its replacement the host file's owner before it lands, so root
    // takes one of any owner, but never a name that some other file also has.
    if (!S_ISREG(st.st_mode)) continue;
    if (st.st_uid != ::geteuid() && (::geteuid() != 0 || st.st_nlink != 1)) continue;
    ::unlinkat(dir, entry->d_name, 0);
  }
  ::closedir(d);
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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
  std::string path;           // resolved once; never resolved again
  Descriptor file;            // the host's file, or invalid when it is missing
  struct stat st{};
  std::string old_bytes;      // what the change overwrites, to put back if a later file fails
  Descriptor dir;             // the directory holding the file, for a replacement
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

// A link is followed only when it is the door's user's, root's or the owner's of the directory
// holding it, who could point it anywhere anyway; a link planted by anyone else could aim the
// door's write at any file the door may write.
bool TrustedLink(const struct stat& link, const struct stat& holder) {
  return link.st_uid == ::geteuid() || link.st_uid == 0 || link.st_uid == holder.st_uid;
}

// The host's name for the file with every symbolic link on the way followed, each checked as it
// is met: a directory link early in the path or the second link of a chain is as able to redirect
// the write as a link at the last name. The result names no link at all.
std::string FollowHostLinks(const std::string& path) {
  std::vector<std::string> pending;  // the names still to walk, the next one last
  auto push_parts = [&pending](const std::string& text) {
    std::vector<std::string> parts;
    for (std::size_t pos = 0; pos <= text.size();) {
      std::size_t next = std::min(text.find('/', pos), text.size());
      if (next > pos) parts.push_back(text.substr(pos, next - pos));
      pos = next + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> walked;  // names that are no link, from the root or the working directory
  auto joined = [&](std::size_t count) {
    std::string text = absolute ? "/" : "";
    for (std::size_t i = 0; i < count; ++i) text += walked[i] + (i + 1 < count ? "/" : "");
    return text.empty() ? std::string(".") : text;
  };
  push_parts(path);
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      // What has been walked names no link, so going up is taking its last name off.
      if (!walked.empty() && walked.back() != "..") {
        walked.pop_back();
      } else if (!absolute) {
        walked.push_back(part);
      }
      continue;
    }
    walked.push_back(part);
    const std::string next = joined(walked.size());
    struct stat st{};
    // A missing name ends nothing here; opening it reports what is missing.
    if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    struct stat holder{};
    if (++links > 40) ThrowErrno(ELOOP);
    if (::stat(joined(walked.size() - 1).c_str(), &holder) != 0 || !TrustedLink(st, holder))
      throw DoorError{errnum::kPermissionDenied};
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) ThrowErrno(n < 0 ? errno : ELOOP);
    target.resize(static_cast<std::size_t>(n));
    if (target.empty()) ThrowErrno(ENOENT);
    walked.pop_back();
    if (target[0] == '/') {
      absolute = true;
      walked.clear();
    }
    push_parts(target);
  }
  return joined(walked.size());
}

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

void Prepare(Target& t) {
  const FileChange& change = *t.change;
  const bool whole = change.record_offset < 0;
  t.path = ResolvePath(change.name);
  if (t.path.empty()) throw DoorError{errnum::kBadFileName};
  t.path = FollowHostLinks(t.path);
  // Opening for writing is the test of the file's own protection: a file the door may not write
  // is refused here, before anything changes. The path is ours now, so no link is followed.
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(t.path.c_str(), flags | O_CLOEXEC);
  if (fd >= 0) {
    t.file = Descriptor(fd);
  } else if (errno != ENOENT || !whole) {
    // A drop file the host removed meanwhile is written anew; anything else is the error it is.
    t.file = Descriptor(OpenResolved(t.path, flags));
  }
  if (t.file.valid()) {
    if (::fstat(t.file.get(), &t.st) != 0) ThrowErrno(errno);
    if (!S_ISREG(t.st.st_mode)) throw DoorError{errnum::kBadFileName};
  }

  if (!whole) {
    off_t offset = static_cast<off_t>(change.record_offset);
    t.old_bytes = ReadAt(t.file.get(), change.contents.size(), offset);
    ReserveInPlace(t, offset + static_cast<off_t>(change.contents.size()));
    return;
  }
  if (t.file.valid()) t.old_bytes = ReadAt(t.file.get(), static_cast<std::size_t>(t.st.st_size), 0);

  t.base = BaseOf(t.path);
  int dir = ::open(DirectoryOf(t.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) t.dir = Descriptor(dir);
  if (t.dir.valid()) RemoveStaleIn(t.dir.get());
  bool renamable = t.dir.valid();
  if (renamable && t.file.valid()) {
    struct stat entry{};
    // The name must still be this very file, and it must be its only name.
    renamable = ::fstatat(t.dir.get(), t.base.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                entry.st_dev == t.st.st_dev && entry.st_ino == t.st.st_ino && t.st.st_nlink == 1 &&
                (::geteuid() == 0 || t.st.st_uid == ::geteuid()) && !HasOwnAttributes(t.file.get());
  }
  if (renamable) renamable = MakeReplacement(t);
  if (renamable) return;
  if (!t.file.valid()) {
    if (!t.dir.valid()) ThrowErrno(ENOTDIR);
    throw DoorError{errnum::kPermissionDenied};
  }
  ReserveInPlace(t, static_cast<off_t>(change.contents.size()));
}

void WriteInPlace(int fd, std::string_view contents, off_t old_size, bool sync = true) {
  WriteAllAt(fd, contents, 0);
  if (static_cast<off_t>(contents.size()) < old_size && ::ftruncate(fd, static_cast<off_t>(contents.size())) != 0)
    ThrowErrno(errno);
  if (sync && ::fsync(fd) != 0) ThrowErrno(errno);
}

void SyncDirectory(int dir) {
  int sync = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sync >= 0) {
    ::fsync(sync);
    ::close(sync);
  }
}

// Lands the change without waiting for the disk: the set is synced once, when every file of it
// has landed.
void Land(Target& t) {
  const FileChange& change = *t.change;
  if (change.record_offset >= 0) {
    WriteAllAt(t.file.get(), change.contents, static_cast<off_t>(change.record_offset));
  } else if (t.replacement.valid()) {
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
// disk. A door killed between the two leaves the journal, and whoever comes next to that folder
// lands the whole set again from it before reading any file of it. Landing again is harmless: it
// writes the same bytes at the same places.
constexpr std::string_view kJournalPrefix = ".tessera-set-";
constexpr std::string_view kJournalHeader = "tessera write-back set 1\n";
constexpr std::string_view kJournalEnd = "end\n";

std::string JournalName(pid_t pid) { return std::string(kJournalPrefix) + std::to_string(pid); }

std::string JournalText(const std::vector<std::unique_ptr<Target>>& targets) {
  std::string text(kJournalHeader);
  for (const auto& t : targets) {
    const FileChange& change = *t->change;
    text += std::to_string(change.record_offset) + " " + std::to_string(t->path.size()) + " " +
            std::to_string(change.contents.size()) + "\n" + t->path + change.contents + "\n";
  }
  text += kJournalEnd;
  return text;
}

// One file of a journal: where it goes and its new bytes.
struct JournalEntry {
  std::int64_t offset = -1;
  std::string path, contents;
};

// The entries of a complete journal; false for anything else.
bool ParseJournal(std::string_view text, std::vector<JournalEntry>& entries) {
  if (text.substr(0, kJournalHeader.size()) != kJournalHeader) return false;
  text.remove_prefix(kJournalHeader.size());
  while (text != kJournalEnd) {
    auto line_end = text.find('\n');
    if (line_end == std::string_view::npos) return false;
    std::string head(text.substr(0, line_end));
    long long offset = 0;
    unsigned long long path_size = 0, contents_size = 0;
    char extra = 0;
    if (std::sscanf(head.c_str(), "%lld %llu %llu%c", &offset, &path_size, &contents_size, &extra) != 3 ||
        offset < -1 || path_size == 0)
      return false;
    text.remove_prefix(line_end + 1);
    if (path_size > text.size() || contents_size + 1 > text.size() - path_size) return false;
    JournalEntry entry{offset, std::string(text.substr(0, path_size)), std::string(text.substr(path_size, contents_size))};
    text.remove_prefix(path_size + contents_size);
    if (text.empty() || text[0] != '\n') return false;
    text.remove_prefix(1);
    entries.push_back(std::move(entry));
  }
  return true;
}

// Writes the journal of the set in dir; an invalid descriptor (and the set lands without one) when
// the folder takes no new file. The journal is then named dir's JournalName(getpid()).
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

// Lands one journal entry again, in place: the file's own inode keeps what the host set.
void LandAgain(const JournalEntry& entry) {
  const bool whole = entry.offset < 0;
  int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (whole ? O_CREAT : 0);
  Descriptor file(OpenResolved(entry.path, flags, 0644));
  struct stat st{};
  if (::fstat(file.get(), &st) != 0) ThrowErrno(errno);
  if (!S_ISREG(st.st_mode)) throw DoorError{errnum::kBadFileName};
  if (whole)
    WriteInPlace(file.get(), entry.contents, st.st_size);
  else
    WriteAllAt(file.get(), entry.contents, static_cast<off_t>(entry.offset));
  if (::fsync(file.get()) != 0) ThrowErrno(errno);
}

// Finishes, in dir, every set whose door was killed while it landed. Only journals of the door's
// user are trusted: one planted by anyone else would tell the door what to write where.
void FinishSetsIn(int dir) {
  DIR* d = OpenListing(dir);
  if (d == nullptr) return;
  std::vector<std::string> journals;
  while (dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name.substr(0, kJournalPrefix.size()) != kJournalPrefix) continue;
    std::string_view digits = name.substr(kJournalPrefix.size());
    if (!AllDigits(digits)) continue;
    long pid = std::strtol(std::string(digits).c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // its door may still be landing it
    journals.emplace_back(name);
  }
  ::closedir(d);
  for (const std::string& name : journals) {
    Descriptor journal(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st{};
    if (!journal.valid() || ::fstat(journal.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_nlink != 1 || (st.st_mode & 077) != 0 || static_cast<std::uintmax_t>(st.st_size) > kHostTextFileLimit * 4)
      continue;
    std::string text = ReadAt(journal.get(), static_cast<std::size_t>(st.st_size), 0);
    std::vector<JournalEntry> entries;
    // Only a complete journal is ever named so; anything else is no set of ours.
    if (ParseJournal(text, entries))
      for (const JournalEntry& entry : entries) LandAgain(entry);
    ::unlinkat(dir, name.c_str(), 0);
    SyncDirectory(dir);
  }
}

// After a later file failed: the files already changed get their old bytes back.
void PutBack(Target& t) {
  try {
    const FileChange& change = *t.change;
    if (change.record_offset >= 0) {
      WriteAllAt(t.file.get(), t.old_bytes, static_cast<off_t>(change.record_offset));
      ::fsync(t.file.get());
    } else if (t.replacement.valid() && t.file.valid()) {
      WriteInPlace(t.replacement.get(), t.old_bytes, static_cast<off_t>(change.contents.size()));
    } else if (t.file.valid()) {
      WriteInPlace(t.file.get(), t.old_bytes, static_cast<off_t>(change.contents.size()));
    }
  } catch (const DoorError&) {
  }
}

}  // namespace

WriteBackNotes WriteFilesTogether(const std::vector<FileChange>& changes) {
  // A set a killed door left half-landed is finished before anything of it is read again.
  for (const FileChange& change : changes) {
    try {
      FinishInterruptedSet(change.name);
    } catch (const DoorError&) {
      // Preparing the file reports what is wrong with it.
    }
  }
  std::vector<std::unique_ptr<Target>> targets;
  for (const FileChange& change : changes) {
    targets.push_back(std::make_unique<Target>());
    targets.back()->change = &change;
    Prepare(*targets.back());
  }
  WriteBackNotes notes;
  for (const auto& t : targets)
    if (t->no_room_for_replacement)
      notes.push_back(t->path + " written in place: no new file could be made beside it (no inode left)");

  // One file lands by itself atomically (a rename, or one record); a set needs its journal.
  Descriptor journal_dir;
  Descriptor journal;
  if (targets.size() > 1) {
    const Target* home = targets.front().get();
    for (const auto& t : targets)
      if (t->dir.valid()) {
        home = t.get();
        break;
      }
    journal_dir = Descriptor(::open(DirectoryOf(home->path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (journal_dir.valid()) journal = WriteJournal(journal_dir.get(), JournalText(targets));
    if (!journal.valid()) notes.push_back(DirectoryOf(home->path) + " takes no new file: the set lands without a journal");
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    try {
      Land(*targets[i]);
    } catch (const DoorError&) {
      for (std::size_t j = i + 1; j-- > 0;) PutBack(*targets[j]);
      if (journal.valid()) RemoveJournal(journal_dir.get());
      throw;
    }
  }
  SyncLanded(targets);
  if (journal.valid()) RemoveJournal(journal_dir.get());
  return notes;
}

void FinishInterruptedSet(const std::string& name) {
  std::string path = FollowHostLinks(ResolvePath(name));
  Descriptor dir(::open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return;
  FinishSetsIn(dir.get());
  RemoveStaleIn(dir.get());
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
  Descriptor dir(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) RemoveStaleIn(dir.get());
}

}  // namespace tessera::platform
