// The one way a host's or door's file is opened: its path walked once, a name at a time, relative
// to folders already held, every link checked as it is met.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/linux/descriptor.h"

namespace tessera::platform {

// How a file is to be opened. Whatever is asked, the file is opened non-blocking, never as the
// controlling terminal, and never through a link the rule below refuses.
struct OpenHow {
  int flags = O_RDONLY;   // O_RDONLY, O_RDWR or O_WRONLY, with O_APPEND and O_CREAT as wanted
  mode_t mode = 0644;     // for a file O_CREAT makes
  bool any_case = true;   // a name missing as written is looked for in other letter cases
  bool folder = false;    // hand back the folder holding the file too
  bool missing_ok = false;  // a missing file (in a folder that is there) is no error
  bool follow_last = true;  // false: a link at the last name is refused (70), whoever made it
};

// A file as the walk found it. With OpenHow::folder, dir is the folder that holds it and name is
// its name there, so that nothing later walks the path by name again.
struct WalkedFile {
  Descriptor fd;        // invalid only when the file is missing and missing_ok was asked
  Descriptor dir;       // O_PATH; valid when folder was asked
  std::string name;     // the file's own name in dir, in its real letter case
  std::string path;     // the path walked, every link followed: for messages and the journal
  struct stat st{};     // the file's, when fd is valid
  bool created = false;  // O_CREAT made it
};

// Opens name as asked. Every symbolic link on the way, the last name's included, is followed only
// when it is the door's user's, root's or the owner's of the folder holding it (anyone else's
// could aim the door at any file it may read or write): another's is error 70. Only a regular file
// is opened; anything else (a FIFO, a device, a folder) is error 64. Missing: 53 for the file, 76
// for a folder on the way. Backslashes are separators where no name with them exists.
WalkedFile OpenWalked(const std::string& name, const OpenHow& how = {});

// The folder name names, walked as OpenWalked walks (O_PATH); invalid when it is not there.
Descriptor OpenWalkedFolder(const std::string& name);

// The entry of the folder open as folder whose name equals part without regard to case; "" when
// none does. The lower-case spelling is tried with one look before the folder is listed.
std::string MatchInFolder(int folder, const std::string& part);

}  // namespace tessera::platform
