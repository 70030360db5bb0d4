#pragma once

// The colour and the width of each drawn edge, in every format, from the
// edge table of -edges: the same rules as the page's edges, so that a
// world, a glTF scene and a page of one run show one picture.
//
// Colour. The default column is `colour` if the table carries it, else
// `type`, else `kind`, else none. By a column, the rows are coloured by the
// node colouring's rules (scene/node_colouring.h: categories and their
// palette, `colour` as given, the numeric map), and a drawn edge takes its
// row along's colour, else its row against's (edges/edge_table.h). With no
// column, or for a drawn edge without a row, the edge keeps the one edge
// colour of kSceneStyle.
//
// Width. The default column is `weight` if the table carries it and it is
// numeric (every field that is not empty, blanks only, is a decimal number:
// readDecimalNumber), else `value` (GML's weight) if it is numeric. A drawn edge's value is the sum
// of its rows' values, its row along's plus its row against's, a missing value counting as nothing;
// an edge with no value at all has factor 1. With low and high the least and greatest value of the
// drawn edges that have one,
//   factor = 0.5 + 2.5 * (v - low) / (high - low)
// in doubles, in that order (1 when high == low), and the edge's cylinder
// radius is kSceneStyle.edgeRadius * factor: from half to three times
// today's radius (weights 1 .. 31 draw as 0.05 .. 0.3).
//
// Cost: the colouring's passes over the rows, a value per row, and one walk
// of the drawn edges for low and high and whether one has no row (on the pool's workers, each
// range's least and greatest combined afterwards, so the same on every pool). A drawn edge finds
// its rows by a binary search in its lower node's pairs. Nothing is allocated per edge.

#include <cstdint>

#include "base/heap_array.h"
#include "base/parallel.h"
#include "edges/edge_table.h"
#include "layout/layout_graph.h"
#include "scene/node_colouring.h"

struct EdgeStyling {
  const EdgeTable* table = nullptr;
  NodeColouring colouring;  // of the rows; column -1: the style's one colour
  int widthColumn = -1;     // the carried column of the widths; -1: none
  HeapArray<double> value;  // per row, its width value, NaN where it has none
  double low = 0, high = 0;
  bool anyValue = false;  // some drawn edge has a value
  // Some drawn edge has no row (the edge table reader refuses such a
  // table; a table made otherwise may have them): the style's colour is
  // then one of the colours the edges take.
  bool rowless = false;

  // Whether the edges look as they do without a table.
  bool plain() const { return colouring.column < 0 && !anyValue; }
  bool coloured() const { return colouring.column >= 0; }
};

// What one drawn edge looks like: `colour` indexes the colouring's colours,
// -1 for the style's edge colour; `factor` times kSceneStyle.edgeRadius is
// its radius.
struct EdgeStyle {
  int32_t colour = -1;
  double factor = 1.0;
};

// The default columns (above): the carried column's index, or -1.
int defaultEdgeColourColumn(const NodeTable& fields);
int defaultEdgeWidthColumn(const NodeTable& fields);

// The styling of the drawn edges of `graph` (fitted and centred: whether an
// edge is drawn depends on its length) by the default columns.
EdgeStyling styleEdges(const EdgeTable& table, const LayoutGraph& graph, WorkerPool& pool);

// The styling by carried columns `colourColumn` and `widthColumn` (-1:
// none; a width column that is not numeric is none).
EdgeStyling styleEdgesBy(const EdgeTable& table, const LayoutGraph& graph, WorkerPool& pool,
                         int colourColumn, int widthColumn);

// The look of the drawn edge from `from` to `to` (from < to).
EdgeStyle styleOfEdge(const EdgeStyling& styling, int32_t from, int32_t to);
