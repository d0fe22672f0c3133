#pragma once

#include <algorithm>
#include <optional>
#include <set>

namespace tessaro::app {

// The rules both set-list panels select by, for slot numbers and for draft-slot ids alike.
namespace SelectionRules {

// Makes `item` the focused one: none empties the selection, an item outside it becomes the selection
// alone, an item inside it leaves the selection as it is.
template <typename Item>
void focus(std::optional<Item>& focused, std::set<Item>& selection, const std::optional<Item>& item) {
    focused = item;
    if (!item) {
        selection.clear();
    } else if (!selection.contains(*item)) {
        selection = {*item};
    }
}

// Takes `item` out of the selection when it is in, else puts it in.
template <typename Item>
void toggle(std::set<Item>& selection, const Item& item) {
    if (!selection.erase(item)) {
        selection.insert(item);
    }
}

// The numbers from `from` to `to`, both included, in either direction.
inline std::set<int> range(int from, int to) {
    std::set<int> numbers;
    for (int number = std::min(from, to); number <= std::max(from, to); ++number) {
        numbers.insert(number);
    }
    return numbers;
}

} // namespace SelectionRules

} // namespace tessaro::app
