// Makes one chosen allocation of this test program fail, to walk the
// out-of-memory paths: the program's operator new counts allocations while
// a failure is armed and throws std::bad_alloc for the chosen one (the
// nothrow forms return null). Not thread-safe; one armed failure at a time.
#pragma once

#include <cstddef>

namespace fixture {

class failing_allocation {
public:
    // The `n`th allocation from now on (1 for the next one) fails.
    explicit failing_allocation(std::size_t n);
    ~failing_allocation();  // disarms
    failing_allocation(const failing_allocation&) = delete;
    failing_allocation& operator=(const failing_allocation&) = delete;

    // Whether the chosen allocation came, and so failed.
    bool happened() const;
};

}  // namespace fixture
