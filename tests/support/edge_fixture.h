#pragma once

// Small fixtures of the edge tests: a fitted star layout whose every edge is
// drawn, and an edge table held as the edge table reader holds one.

#include <cstdint>
#include <string>
#include <vector>

#include "edges/edge_table.h"
#include "layout/layout_graph.h"

// Node 0 at the centre, `leaves` leaves on a circle of radius 10 around it
// (edges 0-1 .. 0-leaves), fitted and centred.
LayoutGraph starLayout(int32_t leaves);

// The same layout's .uugxyz text.
std::string starLayoutText(int32_t leaves);

// A cube of side**3 nodes a unit apart, each joined to its neighbours along
// the three axes, fitted and centred: edges from every node, all drawn for a
// side up to 40.
LayoutGraph gridLayout(int32_t side);

struct EdgeFixtureRow {
  int32_t source, target;
  std::vector<std::string> fields;  // one per column
};

// The table of these rows, indexed for a layout of `nodes` nodes.
EdgeTable edgeTableOf(bool directed, const std::vector<std::string>& columns, const std::vector<EdgeFixtureRow>& rows,
                      int32_t nodes);
