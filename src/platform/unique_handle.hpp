#pragma once
// Owns an object of a C library and gives it back through the library's own release function.

#include <memory>

namespace triplane::platform {

template <auto release>
struct ReleasedBy {
    template <typename T>
    void operator()(T* handle) const {
        release(handle);
    }
};

template <typename T, auto release>
using UniqueHandle = std::unique_ptr<T, ReleasedBy<release>>;

}  // namespace triplane::platform
