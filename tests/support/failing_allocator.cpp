// The replaced global allocation functions. Every form that hands out
// memory comes through _allocate and every form that takes it back through
// std::free, so memory never changes hands between this allocator and
// another (the sanitizers check that pairing).
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t countdown_ = 0;  // 0: disarmed; else allocations left until the failing one
bool happened_ = false;

void* _allocate(std::size_t size) noexcept
{
    if (countdown_ != 0 && --countdown_ == 0) {
        happened_ = true;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* _allocate_or_throw(std::size_t size)
{
    void* p = _allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace fixture {

failing_allocation::failing_allocation(std::size_t n)
{
    happened_ = false;
    countdown_ = n;
}

failing_allocation::~failing_allocation()
{
    countdown_ = 0;
}

bool failing_allocation::happened() const
{
    return happened_;
}

}  // namespace fixture

void* operator new(std::size_t size)
{
    return _allocate_or_throw(size);
}

void* operator new[](std::size_t size)
{
    return _allocate_or_throw(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return _allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return _allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
