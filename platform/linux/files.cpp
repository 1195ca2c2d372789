#include "platform/linux/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

#include "platform/linux/descriptor.h"
#include "platform/linux/door_error.h"
#include "platform/linux/file_walk.h"

namespace tessera::platform {

std::int16_t ErrorNumberFromErrno(int error) {
  switch (error) {
    case ENOENT: return errnum::kFileNotFound;
    case ENOTDIR: return errnum::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case ELOOP: return errnum::kPermissionDenied;  // ELOOP: a link where none may be followed
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return errnum::kDiskFull;
    case ENAMETOOLONG:
    case EINVAL:
    case EISDIR: return errnum::kBadFileName;
    default: return errnum::kDeviceIoError;
  }
}

void ThrowErrno(int error) { throw DoorError{ErrorNumberFromErrno(error)}; }

namespace {

bool Exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of the folder dir (a path ending in "/", or "" for the current one) whose name equals
// part without regard to case, or "" when none does.
std::string MatchPart(const std::string& dir, const std::string& part) {
  const Descriptor folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.valid() ? MatchInFolder(folder.get(), part) : std::string();
}

// The last names resolved without regard to case. A host file is checked, read and written back
// by name; with these the later look-ups cost an lstat instead of a search. An entry counts only
// while its path still exists, and any case-blind match is as good as the first one found.
struct Resolution {
  std::string name, path;
};
Resolution recent_resolutions[8];
std::size_t next_resolution = 0;

}  // namespace

void Descriptor::Close() {
  int fd = release();
  if (fd >= 0 && ::close(fd) != 0) ThrowErrno(errno);
}

void CloseTogether(std::vector<Descriptor>& descriptors) {
  std::vector<int> fds;
  for (Descriptor& d : descriptors)
    if (d.valid()) fds.push_back(d.release());
  descriptors.clear();
  std::sort(fds.begin(), fds.end());
  for (std::size_t first = 0; first < fds.size();) {
    std::size_t last = first;
    while (last + 1 < fds.size() && fds[last + 1] == fds[last] + 1) ++last;
    // A kernel without close_range closes them one by one.
    if (last == first || ::close_range(static_cast<unsigned>(fds[first]), static_cast<unsigned>(fds[last]), 0) != 0)
      for (std::size_t i = first; i <= last; ++i) ::close(fds[i]);
    first = last + 1;
  }
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<off_t>(n);
  }
}

std::string ReadAt(int fd, std::size_t size, off_t offset) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, bytes.data() + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::string ResolvePath(const std::string& name) {
  if (name.empty() || Exists(name)) return name;
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path != name && Exists(path)) return path;
  for (const Resolution& r : recent_resolutions)
    if (r.name == name && Exists(r.path)) return r.path;

  const std::string root = path[0] == '/' ? "/" : "";
  std::vector<std::string> parts;
  for (std::size_t pos = root.size(); pos < path.size();) {
    std::size_t next = std::min(path.find('/', pos), path.size());
    if (next > pos) parts.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  auto prefix = [&](std::size_t count) {
    std::string joined = root;
    for (std::size_t i = 0; i < count; ++i) joined += parts[i] + (i + 1 < count ? "/" : "");
    return joined;
  };
  // The longest leading part that exists as written is kept; only what follows it is searched.
  std::size_t kept = parts.empty() ? 0 : parts.size() - 1;
  while (kept > 0 && !Exists(prefix(kept))) --kept;

  std::string resolved = prefix(kept);
  if (kept > 0) resolved += '/';
  for (std::size_t i = kept; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // The first part after the kept ones is known to be missing as written.
    if (part != "." && part != ".." && (i == kept || !Exists(resolved + part))) {
      std::string match = MatchPart(resolved, part);
      if (match.empty()) {
        // What was found stays found: a missing file under an existing folder is then reported
        // as the missing file, under the folder's real name.
        for (std::size_t j = i; j < parts.size(); ++j) resolved += parts[j] + (j + 1 < parts.size() ? "/" : "");
        return resolved;
      }
      resolved += match;
    } else {
      resolved += part;
    }
    if (i + 1 < parts.size()) resolved += '/';
  }
  recent_resolutions[next_resolution] = {name, resolved};
  next_resolution = (next_resolution + 1) % std::size(recent_resolutions);
  return resolved;
}

std::string ParentFolder(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || (!name.empty() && name[0] == '/')) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first{}, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::string ProgramFile() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  return n > 0 && static_cast<std::size_t>(n) < sizeof path ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

bool FileExists(const std::string& name) {
  try {
    return OpenIfRegular(name).valid();
  } catch (const DoorError&) {
    return false;
  }
}

namespace {

// What a reader that takes "no file" for an answer gets: a link the rule refuses, or a file it may
// not read, stays an error, so that it is never taken for a file that is simply not there.
RegularFile OpenForReading(const std::string& name, bool any_case) {
  if (name.empty()) return {};
  try {
    WalkedFile file = OpenWalked(name, {.flags = O_RDONLY, .any_case = any_case});
    return {std::move(file.fd), static_cast<std::uintmax_t>(file.st.st_size < 0 ? 0 : file.st.st_size),
            std::move(file.path)};
  } catch (const DoorError& e) {
    if (e.number == errnum::kPermissionDenied) throw;
    return {};
  }
}

}  // namespace

RegularFile OpenIfRegular(const std::string& name) { return OpenForReading(name, true); }

RegularFile OpenRegularFile(const std::string& path) { return OpenForReading(path, false); }

std::size_t ReadSome(const Descriptor& file, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) ThrowErrno(errno);
  }
}

std::size_t ReadSomeAt(const Descriptor& file, char* buffer, std::size_t size, std::uint64_t offset) {
  for (;;) {
    ssize_t n = ::pread(file.get(), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) ThrowErrno(errno);
  }
}

std::string ReadWholeFile(const std::string& name, std::size_t limit) {
  const WalkedFile file = OpenWalked(name);
  if (static_cast<std::uintmax_t>(file.st.st_size) > limit) throw DoorError{errnum::kBadFileName};
  return ReadToEnd(file.fd, limit);
}

std::string ReadToEnd(const Descriptor& fd, std::size_t limit) {
  std::string contents;
  // A host's files are a few kB: a larger buffer would only take stack pages that then stay
  // resident for the whole visit.
  char buffer[4096];
  while (std::size_t n = ReadSome(fd, buffer, sizeof buffer)) {
    contents.append(buffer, n);
    // It may be growing while it is read.
    if (contents.size() > limit) throw DoorError{errnum::kBadFileName};
  }
  return contents;
}

TextLines SplitLines(std::string_view bytes) {
  TextLines text;
  bool any_end = false, only_lf = true, only_cr = true;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      any_end = true;
      only_lf = false;
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        only_cr = false;
        ++i;
      }
      text.lines.push_back(std::move(line));
      line.clear();
    } else if (c == '\n') {
      any_end = true;
      only_cr = false;
      text.lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) text.lines.push_back(std::move(line));
  text.ends = !any_end ? LineEnds::CrLf : only_lf ? LineEnds::Lf : only_cr ? LineEnds::Cr : LineEnds::CrLf;
  return text;
}

TextLines ReadTextLines(const std::string& name, std::size_t limit) { return SplitLines(ReadWholeFile(name, limit)); }

std::string JoinLines(const std::vector<std::string>& lines, LineEnds ends) {
  const char* end = ends == LineEnds::Lf ? "\n" : ends == LineEnds::Cr ? "\r" : "\r\n";
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += end;
  }
  return out;
}

std::string ReadRecord(const std::string& name, std::int64_t record_number, std::size_t record_length) {
  if (record_number < 1) throw DoorError{errnum::kBadRecordNumber};
  const WalkedFile file = OpenWalked(name);
  off_t offset = static_cast<off_t>((record_number - 1) * static_cast<std::int64_t>(record_length));
  std::string record = ReadAt(file.fd.get(), record_length, offset);
  if (record.size() < record_length) throw DoorError{errnum::kInputPastEnd};
  return record;
}

void AppendToFile(const std::string& name, std::string_view bytes) {
  // A log in a folder others can write may be planted: a FIFO or device is never waited on or
  // written, and no link at its name is followed (a root-run door would append to whatever it
  // names).
  WalkedFile file =
      OpenWalked(name, {.flags = O_WRONLY | O_APPEND | O_CREAT, .folder = true, .follow_last = false});
  try {
    WriteAll(file.fd.get(), bytes);
    file.fd.Close();
  } catch (const DoorError&) {
    // A log this call created and a full disk left empty would read as a run without errors.
    if (file.created) ::unlinkat(file.dir.get(), file.name.c_str(), 0);
    throw;
  }
}

std::int16_t GetInt16(std::string_view image, std::size_t offset) {
  auto lo = static_cast<std::uint8_t>(image[offset]);
  auto hi = static_cast<std::uint8_t>(image[offset + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

std::int32_t GetInt32(std::string_view image, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(image[offset + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

void PutInt16(std::string& image, std::size_t offset, std::int16_t value) {
  auto v = static_cast<std::uint16_t>(value);
  image[offset] = static_cast<char>(v & 0xFF);
  image[offset + 1] = static_cast<char>(v >> 8);
}

void PutInt32(std::string& image, std::size_t offset, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace tessera::platform
