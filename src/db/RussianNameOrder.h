// Code page 1251 names in Russian dictionary order, from the sort key table, with a caller's collation for the few
// names the table cannot order alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace hoardex {

class WorkerPool;

// Whether name a comes before name b in the full collation, ties broken by unsigned bytes.
using NameLess = std::function<bool(std::string_view, std::string_view)>;

// The permutation that lists `count` names in Russian order (letter case ignored, numbers by value), with unsigned
// byte order breaking ties. `fullLess` places the names the table cannot order; without one they go by their
// bytes among the others, which is the collation's order for every name but those. With a pool, `nameAt` and
// `fullLess` are called from its threads at once; the order is the same.
std::vector<std::uint32_t> russianNameOrder(std::size_t count,
                                            const std::function<std::string_view(std::size_t)>& nameAt,
                                            const NameLess& fullLess = {}, WorkerPool* pool = nullptr);

} // namespace hoardex
