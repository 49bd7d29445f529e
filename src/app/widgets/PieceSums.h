// A run of counts (the lengths or the lines of a text's pieces) with the sum before any of them and the piece
// holding any unit, each in steps of the logarithm of their number, while single counts change.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class PieceSums {
public:
    void assign(std::vector<int> values) {
        m_values = std::move(values);
        const std::size_t n = m_values.size();
        m_tree.assign(n + 1, 0);
        for (std::size_t i = 1; i <= n; ++i) {
            m_tree[i] += m_values[i - 1];
            if (const std::size_t up = i + (i & (~i + 1)); up <= n)
                m_tree[up] += m_tree[i];
        }
        m_total = 0;
        for (const int v : m_values)
            m_total += v;
    }
    std::size_t size() const { return m_values.size(); }
    int value(std::size_t i) const { return m_values[i]; }
    void set(std::size_t i, int value) {
        const std::int64_t delta = static_cast<std::int64_t>(value) - m_values[i];
        m_values[i] = value;
        m_total += delta;
        for (std::size_t k = i + 1; k < m_tree.size(); k += k & (~k + 1))
            m_tree[k] += delta;
    }
    std::int64_t total() const { return m_total; }
    // The sum of the counts before piece i.
    std::int64_t before(std::size_t i) const {
        std::int64_t sum = 0;
        for (std::size_t k = std::min(i, size()); k > 0; k -= k & (~k + 1))
            sum += m_tree[k];
        return sum;
    }
    // The piece whose counts hold unit `at`: the last piece with before(piece) <= at; past the end the last one.
    std::size_t pieceAt(std::int64_t at) const {
        const std::size_t n = size();
        if (n == 0)
            return 0;
        std::size_t pos = 0;
        for (std::size_t step = std::bit_floor(n); step > 0; step >>= 1)
            if (pos + step <= n && m_tree[pos + step] <= at) {
                pos += step;
                at -= m_tree[pos];
            }
        return std::min(pos, n - 1);
    }

private:
    std::vector<int> m_values;
    std::vector<std::int64_t> m_tree; // Fenwick's tree, 1-based
    std::int64_t m_total = 0;
};
