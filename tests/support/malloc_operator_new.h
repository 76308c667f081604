// Include in exactly one source file of a test program that runs the library
// out of memory: the sanitizer's operator new ends the program when memory
// runs out, and the library must see the std::bad_alloc a program gets
// without it. Every form of operator new and delete goes through malloc and
// free, so that a program's own malloc (a failing one, say) serves them too.
#pragma once

#include <cstdlib>
#include <new>

void* operator new(size_t size) {
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
