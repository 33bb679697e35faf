// A C library allocator for LD_PRELOAD whose allocations fail where a test
// says, so that every allocation of the built program's run (its own, the
// C++ library's, and the C library's: a directory stream, the time zone)
// can be made to fail on the real host.
//
// Only allocations made from main on are counted (main is reached through
// __libc_start_main). BRINMOSS_FAIL_AT=n makes the nth of them (from 0)
// fail with ENOMEM, BRINMOSS_FAIL_ON=1 every one after it too, and
// BRINMOSS_COUNT_FILE receives the number counted when main returns.
// BRINMOSS_FAIL_TRACE=1 writes where the nth was asked for to standard
// error (for a person finding an allocation that a test names).
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Free = void (*)(void*);
using Main = int (*)(int, char**, char**);

Malloc realMalloc;
Calloc realCalloc;
Realloc realRealloc;
Free realFree;
Main realMain;

bool armed = false;
long failAt = -1;
bool failOn = false;
long counted = 0;

// What dlsym asks for while the real functions are being found.
alignas(16) char bootstrap[8192];
std::size_t bootstrapUsed = 0;
bool resolving = false;

bool fromBootstrap(const void* p) {
  const char* c = static_cast<const char*>(p);
  return c >= bootstrap && c < bootstrap + sizeof bootstrap;
}

void* bootstrapAlloc(std::size_t size) {
  const std::size_t rounded = (size + 15) & ~static_cast<std::size_t>(15);
  if (bootstrapUsed + rounded > sizeof bootstrap) return nullptr;
  void* p = bootstrap + bootstrapUsed;
  bootstrapUsed += rounded;
  return p;  // static storage: already zero
}

void resolve() {
  if (realMalloc != nullptr || resolving) return;
  resolving = true;
  realCalloc = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
  realRealloc = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
  realFree = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
  realMalloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
  resolving = false;
}

// Whether this allocation is one to fail.
bool refuse() {
  if (!armed) return false;
  const long n = counted++;
  if (failAt < 0) return false;
  if (n == failAt || (failOn && n > failAt)) {
    if (n == failAt && std::getenv("BRINMOSS_FAIL_TRACE") != nullptr) {
      // Where the failing allocation was asked for, on standard error.
      armed = false;
      void* frames[32];
      backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
      armed = true;
    }
    errno = ENOMEM;
    return true;
  }
  return false;
}

void tellCount() {
  const char* file = std::getenv("BRINMOSS_COUNT_FILE");
  if (file == nullptr) return;
  char text[32];
  const int size = std::snprintf(text, sizeof text, "%ld\n", counted);
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, text, static_cast<std::size_t>(size)) < 0) {
    // nothing to be done: the test sees no count
  }
  ::close(fd);
}

// What the process does after main returns (the C library's own exit) is
// not the program's.
int armedMain(int argc, char** argv, char** env) {
  armed = true;
  const int status = realMain(argc, argv, env);
  armed = false;
  tellCount();
  return status;
}

__attribute__((constructor)) void setUp() {
  resolve();
  if (const char* at = std::getenv("BRINMOSS_FAIL_AT")) failAt = std::atol(at);
  if (const char* on = std::getenv("BRINMOSS_FAIL_ON")) failOn = *on == '1';
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (realMalloc == nullptr) {
    if (resolving) return bootstrapAlloc(size);
    resolve();
  }
  if (refuse()) return nullptr;
  return realMalloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (realCalloc == nullptr) {
    if (resolving) return bootstrapAlloc(count * size);
    resolve();
  }
  if (refuse()) return nullptr;
  return realCalloc(count, size);
}

void* realloc(void* p, std::size_t size) {
  if (realRealloc == nullptr) resolve();
  if (fromBootstrap(p)) {
    void* moved = malloc(size);
    const std::size_t left = static_cast<std::size_t>(
        bootstrap + sizeof bootstrap - static_cast<const char*>(p));
    if (moved != nullptr) std::memcpy(moved, p, size < left ? size : left);
    return moved;
  }
  if (refuse()) return nullptr;
  return realRealloc(p, size);
}

void free(void* p) {
  if (p == nullptr || fromBootstrap(p)) return;
  if (realFree == nullptr) resolve();
  realFree(p);
}

int __libc_start_main(Main main, int argc, char** argv, void (*init)(),
                      void (*fini)(), void (*rtldFini)(), void* stackEnd) {
  using Start =
      int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto start =
      reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
  realMain = main;
  return start(armedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

}  // extern "C"
