#include "xml/xml_memory.h"

#include <new>
#include <pugixml.hpp>

namespace plavex {

namespace {

// What was installed before: another user of pugixml in the process keeps
// its allocator, and memory allocated before ours was installed goes back to
// the function that gave it.
pugi::allocation_function previous_allocate = nullptr;
pugi::deallocation_function previous_deallocate = nullptr;
uint64_t failed_allocations = 0;

void* counting_allocate(size_t size) {
  void* block = previous_allocate(size);
  if (block == nullptr) ++failed_allocations;
  return block;
}

void forwarding_deallocate(void* block) { previous_deallocate(block); }

void install_counting_allocator() {
  static const bool installed = [] {
    previous_allocate = pugi::get_memory_allocation_function();
    previous_deallocate = pugi::get_memory_deallocation_function();
    pugi::set_memory_management_functions(counting_allocate, forwarding_deallocate);
    return true;
  }();
  (void)installed;
}

}  // namespace

XmlAllocationWatch::XmlAllocationWatch() {
  install_counting_allocator();
  failures_at_start_ = failed_allocations;
}

void XmlAllocationWatch::raise_if_failed() const {
  if (failed_allocations != failures_at_start_) throw std::bad_alloc();
}

}  // namespace plavex
