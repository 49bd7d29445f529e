// A long run of values kept in the parts they were made in, side by side on several threads, each part in one
// piece of memory: indexed as one vector, without the values ever being made or moved into one.
#pragma once

#include <cstddef>
#include <vector>

namespace hoardex {

template <class T> class PartedVector {
public:
    PartedVector() = default;
    // Parts of `partSize` values each but the last, which may be shorter.
    PartedVector(std::vector<std::vector<T>> parts, std::size_t partSize)
        : m_parts(std::move(parts)), m_partSize(partSize == 0 ? 1 : partSize) {
        for (const std::vector<T>& part : m_parts)
            m_size += part.size();
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T& operator[](std::size_t i) const { return m_parts[i / m_partSize][i % m_partSize]; }
    T& operator[](std::size_t i) { return m_parts[i / m_partSize][i % m_partSize]; }
    friend bool operator==(const PartedVector& a, const PartedVector& b) {
        if (a.m_size != b.m_size)
            return false;
        for (std::size_t i = 0; i < a.m_size; ++i)
            if (!(a[i] == b[i]))
                return false;
        return true;
    }

private:
    std::vector<std::vector<T>> m_parts;
    std::size_t m_partSize = 1;
    std::size_t m_size = 0;
};

} // namespace hoardex
