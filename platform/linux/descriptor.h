// An owned file descriptor, closed when it goes out of scope, for the file layer's own use.
#pragma once

#include <unistd.h>

#include <string_view>
#include <utility>
#include <vector>

namespace tessera::platform {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // A close that fails (NFS, a full disk noticed late) is a failed write, so it is reported.
  void Close();

 private:
  int fd_ = -1;
};

// Closes every descriptor of the set, each run of consecutive numbers in one call: the files a
// visit held open all through it go together at its end, not one call apiece.
void CloseTogether(std::vector<Descriptor>& descriptors);

// Every byte at the file position, or a DoorError.
void WriteAll(int fd, std::string_view bytes);
// Every byte at offset, or a DoorError.
void WriteAllAt(int fd, std::string_view bytes, off_t offset);
// Up to size bytes from offset; fewer only at the end of the file.
std::string ReadAt(int fd, std::size_t size, off_t offset);

}  // namespace tessera::platform
