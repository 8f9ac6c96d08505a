// Closing POSIX descriptors and sockets.
#include "os/handle.hpp"

#include <unistd.h>

namespace framewell_desktop::os {

void FileDescriptorTraits::close(int fd) noexcept { ::close(fd); }
void SocketTraits::close(int s) noexcept { ::close(s); }

}  // namespace framewell_desktop::os
