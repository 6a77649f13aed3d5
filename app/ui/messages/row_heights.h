#pragma once

#include <cstdint>
#include <vector>

namespace quenli::ui::messages {

/// The heights of a list's rows, each guessed or measured, with their
/// running sums in a Fenwick tree: a row's top, the row at a y and a height
/// change cost O(log n), rows added at the end O(log n) each; rows added or
/// taken anywhere else rebuild the sums in O(n).
class RowHeights {
public:
    int count() const { return int(m_heights.size()); }
    /// The sum of every height.
    int total() const { return m_total; }
    int height(int row) const { return m_heights[std::size_t(row)]; }
    /// Measured, not guessed.
    bool isExact(int row) const { return m_exact[std::size_t(row)] != 0; }
    /// The sum of the heights above `row` (`count()` gives `total()`).
    int top(int row) const;
    /// The row whose span [top, top + height) holds `y`; -1 when `y` is
    /// above the first row, `count()` when at or below the end.
    int rowAt(int y) const;

    void setHeight(int row, int height, bool exact);
    /// Keeps the height, to be measured again.
    void setStale(int row) { m_exact[std::size_t(row)] = 0; }
    /// `heights.size()` guessed rows before `row`.
    void insert(int row, const std::vector<int> &heights);
    void remove(int first, int count);
    /// Guessed rows only.
    void assign(std::vector<int> heights);
    void clear() { assign({}); }

private:
    void rebuild();

    std::vector<int> m_heights;
    std::vector<std::uint8_t> m_exact;
    /// 1-based: m_tree[i] sums the heights of rows i - lowbit(i) .. i - 1.
    std::vector<int> m_tree { 0 };
    int m_total = 0;
};

} // namespace quenli::ui::messages
