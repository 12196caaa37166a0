// Preloaded (LD_PRELOAD) into korvalo-scores by its tests: KORVALO_FAULT picks one system call
// at which the program is killed, as by kill -9, or fails as a full disk would.
//   kill-at-rename     killed when it renames a written file into place
//   kill-at-ftruncate  killed after writing into a file in place, before cutting it to length
//   enospc-at-pwrite   every pwrite fails with ENOSPC
//   kill-at-step:N     killed at the Nth of the calls that change what is on disk (pwrite,
//                      ftruncate, fsync, fdatasync, unlink, rename): before it is made, except
//                      that a pwrite of more than one byte writes its first half first (a write
//                      cut off). Counting N up from 1 until the program ends by itself kills it
//                      at every step of what it does.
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

// kill-at-step:N: true at the Nth step.
bool killStep()
{
    static const long chosen = [] {
        const char* value = std::getenv("KORVALO_FAULT");
        const char prefix[] = "kill-at-step:";
        return value && std::strncmp(value, prefix, sizeof prefix - 1) == 0
                   ? std::strtol(value + sizeof prefix - 1, nullptr, 10)
                   : 0L;
    }();
    static long steps = 0;
    return chosen > 0 && ++steps == chosen;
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
    if (fault("kill-at-rename") || killStep())
        raise(SIGKILL);
    static auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int ftruncate(int fd, off_t length)
{
    if (fault("kill-at-ftruncate") || killStep())
        raise(SIGKILL);
    static auto real = next<int (*)(int, off_t)>("ftruncate");
    return real(fd, length);
}

int fsync(int fd)
{
    if (killStep())
        raise(SIGKILL);
    static auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    if (killStep())
        raise(SIGKILL);
    static auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}

int unlink(const char* path)
{
    if (killStep())
        raise(SIGKILL);
    static auto real = next<int (*)(const char*)>("unlink");
    return real(path);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (fault("enospc-at-pwrite")) {
        errno = ENOSPC;
        return -1;
    }
    if (killStep()) {
        if (size > 1)
            real(fd, buffer, size / 2, offset);
        raise(SIGKILL);
    }
    return real(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset)
{
    return pwrite(fd, buffer, size, offset);
}

}  // extern "C"
