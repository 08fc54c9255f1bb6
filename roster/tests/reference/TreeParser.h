#pragma once

#include "ExpansionBudget.h"
#include "XmlTree.h"

#include <string>
#include <string_view>

namespace roster {

// Parses a whole XML file into an XmlTree: well-formedness and namespaces
// checked, no validation, nothing but the named file ever read. Text of white
// space only is dropped; adjacent character data forms one text node. Throws
// LoadError for a name that isn't a readable regular file, for any
// well-formedness error (NotWellFormed, its text naming the line, the column
// and the parser's complaint), and when the tree outgrows `limits` or nesting
// runs away (TooLarge).
[[nodiscard]] XmlTree parseXmlFile(const std::string& path, const BudgetLimits& limits = kDefaultBudget);

// The same for a file already opened, which the caller can look at before and after the parse.
[[nodiscard]] XmlTree parseXmlSource(class FileSource& source, const BudgetLimits& limits = kDefaultBudget);

// The same for bytes already in memory.
[[nodiscard]] XmlTree parseXmlBytes(std::string_view bytes, const BudgetLimits& limits = kDefaultBudget);

} // namespace roster
