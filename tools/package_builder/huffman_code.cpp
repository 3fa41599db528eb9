// Huffman code construction: two-queue tree building, halving the counts until the longest code fits.
#include "package_builder/huffman_code.h"

#include <algorithm>
#include <vector>

namespace tessavon::setup {
namespace {

// Depth of every symbol in a Huffman tree of the given counts (0 for unused symbols).
CodeLengths tree_depths(const SymbolCounts& counts) {
    std::vector<unsigned> leaves;
    for (unsigned symbol = 0; symbol < huffman_symbol_count; ++symbol) {
        if (counts[symbol] > 0) leaves.push_back(symbol);
    }
    std::stable_sort(leaves.begin(), leaves.end(), [&](unsigned a, unsigned b) { return counts[a] < counts[b]; });
    const std::size_t leaf_count = leaves.size();
    // Nodes 0..leaf_count-1 are the sorted leaves, the internal nodes follow in the order they are made;
    // both queues are then ordered by weight.
    std::vector<std::uint64_t> weight(2 * leaf_count - 1);
    std::vector<std::size_t> parent(2 * leaf_count - 1, 0);
    for (std::size_t i = 0; i < leaf_count; ++i) weight[i] = counts[leaves[i]];
    std::size_t next_leaf = 0;
    std::size_t next_internal = leaf_count;
    auto take_smallest = [&](std::size_t made) {
        if (next_leaf < leaf_count && (next_internal >= made || weight[next_leaf] <= weight[next_internal])) {
            return next_leaf++;
        }
        return next_internal++;
    };
    for (std::size_t made = leaf_count; made < 2 * leaf_count - 1; ++made) {
        std::size_t first = take_smallest(made);
        std::size_t second = take_smallest(made);
        weight[made] = weight[first] + weight[second];
        parent[first] = made;
        parent[second] = made;
    }
    std::vector<std::uint8_t> depth(2 * leaf_count - 1, 0);
    for (std::size_t node = 2 * leaf_count - 2; node-- > 0;) {
        depth[node] = static_cast<std::uint8_t>(std::min<unsigned>(depth[parent[node]] + 1, 255));
    }
    CodeLengths lengths{};
    for (std::size_t i = 0; i < leaf_count; ++i) lengths[leaves[i]] = depth[i];
    return lengths;
}

}  // namespace

CodeLengths limited_code_lengths(const SymbolCounts& counts, unsigned max_length) {
    SymbolCounts working = counts;
    unsigned used = 0;
    for (std::uint32_t count : working) used += count > 0 ? 1 : 0;
    for (unsigned symbol = 0; used < 2 && symbol < huffman_symbol_count; ++symbol) {
        if (working[symbol] == 0) {
            working[symbol] = 1;
            ++used;
        }
    }
    while (true) {
        CodeLengths lengths = tree_depths(working);
        if (*std::max_element(lengths.begin(), lengths.end()) <= max_length) return lengths;
        // Flatter counts give a flatter tree; every used symbol keeps a count of at least 1.
        for (std::uint32_t& count : working) {
            if (count > 0) count = (count >> 1) | 1;
        }
    }
}

Codes canonical_codes(const CodeLengths& lengths) {
    std::array<std::uint32_t, 17> count{};
    for (std::uint8_t length : lengths) ++count[length];
    count[0] = 0;
    std::array<std::uint32_t, 17> next_code{};
    std::uint32_t code = 0;
    for (unsigned length = 1; length <= 16; ++length) {
        code = (code + count[length - 1]) << 1;
        next_code[length] = code;
    }
    Codes codes{};
    for (unsigned symbol = 0; symbol < huffman_symbol_count; ++symbol) {
        if (lengths[symbol] > 0) codes[symbol] = static_cast<std::uint16_t>(next_code[lengths[symbol]]++);
    }
    return codes;
}

}  // namespace tessavon::setup
