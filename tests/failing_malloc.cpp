// Preloaded into a program under test (LD_PRELOAD): malloc, calloc and
// realloc succeed for the first NUMTOOLS_FAIL_AFTER calls and fail from then
// on, returning null with errno ENOMEM, so that a test can step the point of
// failure through a whole run. Without the variable nothing fails.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
}

namespace {

std::atomic<long> calls{0};

bool fails() {
  static const long after = [] {
    const char* text = std::getenv("NUMTOOLS_FAIL_AFTER");  // getenv does not allocate
    return text != nullptr ? std::atol(text) : -1;
  }();
  if (after < 0 || calls.fetch_add(1) < after) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) { return fails() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return fails() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* p, std::size_t size) { return fails() ? nullptr : __libc_realloc(p, size); }
}
