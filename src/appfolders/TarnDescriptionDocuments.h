// The description documents compiled into the component: the product
// description (selector 0), which the application-folder resolver reads, and
// the list of the product family's program modules (selector 1).
#pragma once

namespace TarnDescriptionDocuments {

inline constexpr int SelectorProductDescription = 0;
inline constexpr int SelectorModuleList = 1;

// The UTF-8 text (with byte-order mark) of a document, or null for a selector
// that names none.
const char* Text(int nSelector);

}  // namespace TarnDescriptionDocuments
