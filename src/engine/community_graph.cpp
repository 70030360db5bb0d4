/*
 * Turns an input graph into the weighted form the community search works on, and contracts a
 * grouping of such a graph into a smaller graph with one node per group. To contract, it lists
 * each group's members with a counting sort, lets workers build the rows of blocks of 1024 groups
 * independently, and then lays the rows out in block order, so the result follows the group
 * numbers and not the timing of the workers. Group numbers are used directly as indexes, so they
 * must lie below the count passed along; numberGroupsInOrder makes them dense.
 */
#include "engine/community_graph.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/parallel_for.h"

CommunityGraph communityGraphOf(EngineGraph graph) {
  CommunityGraph g;
  g.nodeCount = graph.nodeCount;
  g.strength.resize(g.nodeCount);
  // The degrees are read while `graph` still holds its rows, which are moved out just below. With
  // every entry weighing 1 and no loops, a node's strength is its degree.
  for (uint32_t u = 0; u < g.nodeCount; ++u) g.strength[u] = graph.degree(u);
  g.offsets = std::move(graph.offsets);
  g.targets = std::move(graph.targets);
  g.weights.assign(g.targets.size(), 1);
  g.loop.assign(g.nodeCount, 0);
  // Each edge is counted from both ends: a triangle has 6 entries, so its total is 6.
  g.total = g.targets.size();
  return g;
}

uint32_t numberGroupsInOrder(std::vector<uint32_t>& group) {
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  uint32_t largest = 0;
  for (uint32_t g : group) largest = std::max(largest, g);
  // Indexed by old number, so its size follows the largest number and not how many groups there
  // are.
  std::vector<uint32_t> number(group.empty() ? 0 : static_cast<size_t>(largest) + 1, kNone);
  uint32_t count = 0;
  for (uint32_t& g : group) {
    // A group gets its new number when its first node is met: {5, 2, 5, 0} becomes {0, 1, 0, 2}
    // and the count is 3.
    if (number[g] == kNone) number[g] = count++;
    g = number[g];
  }
  return count;
}

GroupMembers membersOfGroups(const std::vector<uint32_t>& group, uint32_t groupCount) {
  GroupMembers m;
  m.start.assign(static_cast<size_t>(groupCount) + 1, 0);
  // Counts go one slot up so that the running sum leaves each group's start in its own slot:
  // groups {1, 0, 1} count to {0, 1, 2}, sum to {0, 1, 3}, and give members {1, 0, 2}.
  for (uint32_t g : group) ++m.start[g + 1];
  for (uint32_t g = 0; g < groupCount; ++g) m.start[g + 1] += m.start[g];
  m.members.resize(group.size());
  std::vector<uint64_t> fill(m.start.begin(), m.start.end() - 1);
  for (size_t u = 0; u < group.size(); ++u) m.members[fill[group[u]]++] = static_cast<uint32_t>(u);
  return m;
}

namespace {

// The rows one block of groups makes, joined in block order afterwards.
struct RowBlock {
  std::vector<uint32_t> targets;
  std::vector<uint64_t> weights;
  std::vector<uint64_t> lengths;  // one per group of the block
};

using Ends = std::vector<std::pair<uint32_t, uint64_t>>;

// Group g's row, loop and strength: its members' edges to other groups,
// sorted by group and summed, appended to `rows`.
void rowOfGroup(const CommunityGraph& graph, const std::vector<uint32_t>& group,
                const GroupMembers& m, uint32_t g, Ends& ends, RowBlock& rows,
                CommunityGraph& out) {
  uint64_t loop = 0, strength = 0;
  ends.clear();
  for (uint64_t k = m.start[g]; k < m.start[g + 1]; ++k) {
    const uint32_t u = m.members[k];
    loop += graph.loop[u];
    strength += graph.strength[u];
    for (uint64_t e = graph.offsets[u]; e < graph.offsets[u + 1]; ++e) {
      const uint32_t h = group[graph.targets[e]];
      if (h == g) {
        loop += graph.weights[e];  // each inner edge met from both ends
      } else {
        ends.emplace_back(h, graph.weights[e]);
      }
    }
  }
  // The sort may leave entries of the same group in any order; their whole number weights add up
  // to the same sum regardless.
  std::sort(ends.begin(), ends.end(),
            [](const auto& a, const auto& c) { return a.first < c.first; });
  uint64_t length = 0;
  for (size_t i = 0; i < ends.size();) {
    const uint32_t h = ends[i].first;
    uint64_t weight = 0;
    for (; i < ends.size() && ends[i].first == h; ++i) weight += ends[i].second;
    rows.targets.push_back(h);
    rows.weights.push_back(weight);
    ++length;
  }
  rows.lengths.push_back(length);
  // Each group is handled by one worker, which writes only slot g, so these vectors need no lock
  // but must have their full size beforehand.
  out.loop[g] = loop;
  out.strength[g] = strength;
}

// The blocks' rows one after another as the graph's compressed rows.
void joinRowBlocks(std::vector<RowBlock>& blocks, CommunityGraph& out, WorkerPool& pool) {
  out.offsets.assign(static_cast<size_t>(out.nodeCount) + 1, 0);
  std::vector<uint64_t> blockStart(blocks.size() + 1, 0);
  uint32_t g = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    blockStart[b + 1] = blockStart[b] + blocks[b].targets.size();
    for (uint64_t length : blocks[b].lengths) {
      out.offsets[g + 1] = out.offsets[g] + length;
      ++g;
    }
  }
  // Sized before the parallel copy, in which each block writes only its own range from blockStart.
  out.targets.resize(blockStart.back());
  out.weights.resize(blockStart.back());
  forBlocks(pool, static_cast<int64_t>(blocks.size()), 1, [&](int64_t b, int64_t, int64_t) {
    RowBlock& rows = blocks[static_cast<size_t>(b)];
    const auto at = static_cast<std::ptrdiff_t>(blockStart[static_cast<size_t>(b)]);
    std::copy(rows.targets.begin(), rows.targets.end(), out.targets.begin() + at);
    std::copy(rows.weights.begin(), rows.weights.end(), out.weights.begin() + at);
    rows = RowBlock{};
  });
}

}  // namespace

CommunityGraph graphOfGroups(const CommunityGraph& graph, const std::vector<uint32_t>& group,
                             uint32_t groupCount, WorkerPool& pool) {
  const GroupMembers m = membersOfGroups(group, groupCount);
  CommunityGraph out;
  out.nodeCount = groupCount;
  out.loop.assign(groupCount, 0);
  out.strength.assign(groupCount, 0);
  // Contraction only shifts the weight of inner edges from rows into loops, so the total stays the
  // same.
  out.total = graph.total;
  constexpr int64_t kBlock = 1024;
  std::vector<RowBlock> blocks(static_cast<size_t>(blockCount(groupCount, kBlock)));
  std::vector<Ends> scratch(static_cast<size_t>(pool.workers()));
  pool.forEach(static_cast<int64_t>(blocks.size()), [&](int64_t b, int worker) {
    // The last block may be short: with 2500 groups, block 2 ends at 2500 and not at 3072.
    const int64_t end = std::min<int64_t>((b + 1) * kBlock, groupCount);
    for (int64_t g = b * kBlock; g < end; ++g)
      rowOfGroup(graph, group, m, static_cast<uint32_t>(g), scratch[static_cast<size_t>(worker)],
                 blocks[static_cast<size_t>(b)], out);
  });
  joinRowBlocks(blocks, out, pool);
  return out;
}
