// Preloaded (LD_PRELOAD) into korvalo-scores by its tests: KORVALO_FAULT picks one system call
// at which the program is killed, as by kill -9, or fails as a full disk would.
//   kill-at-rename     killed when it renames a written file into place
//   kill-at-ftruncate  killed after writing into a file in place, before cutting it to length
//   enospc-at-pwrite   every pwrite fails with ENOSPC
#include <dlfcn.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool fault(const char* name)
{
    const char* chosen = std::getenv("KORVALO_FAULT");
    return chosen && std::strcmp(chosen, name) == 0;
}

template <typename F>
F next(const char* symbol)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to)
{
    if (fault("kill-at-rename"))
        raise(SIGKILL);
    static auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int ftruncate(int fd, off_t length)
{
    if (fault("kill-at-ftruncate"))
        raise(SIGKILL);
    static auto real = next<int (*)(int, off_t)>("ftruncate");
    return real(fd, length);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    if (fault("enospc-at-pwrite")) {
        errno = ENOSPC;
        return -1;
    }
    static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return real(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset)
{
    return pwrite(fd, buffer, size, offset);
}

}  // extern "C"
