#pragma once

// The colours of a colouring by a column of the node table, the same for
// every format that shows one. Categories take kCategoryPalette in order,
// the largest first (Okabe and Ito's eight colours for colour-blind
// readers, black left out on the black background, then Paul Tol's muted
// and light sets); past its twenty, the rest share kOtherColour. A numeric
// column runs along kNumericMap (viridis' ten stops, perceptually even and
// readable without the red-green distinction).
#include <string_view>

inline constexpr std::string_view kCategoryPalette[] = {
    "#e69f00", "#56b4e9", "#009e73", "#f0e442", "#0072b2", "#d55e00", "#cc79a7",
    "#cc6677", "#88ccee", "#ddcc77", "#117733", "#aa4499", "#44aa99", "#999933",
    "#882255", "#77aadd", "#ee8866", "#ffaabb", "#bbcc33", "#ffffff"};
inline constexpr std::string_view kOtherColour = "#808080";
inline constexpr std::string_view kNumericMap[] = {"#440154", "#482878", "#3e4a89", "#31688e",
                                                   "#26828e", "#1f9e89", "#35b779", "#6ece58",
                                                   "#b5de2b", "#fde725"};
