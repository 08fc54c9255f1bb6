#pragma once

#include "ByteSource.h"
#include "SaxSink.h"

namespace roster {

// Parses the source's XML into `sink`, to the end: well-formedness and namespaces checked, no
// validation, nothing but the source ever read, entities of the internal subset expanded.
// Throws LoadError: the sink's own first, else for any well-formedness error (NotWellFormed, its
// text naming the line, the column and the parser's complaint) or one of the parser's limits
// (TooLarge).
void parseXml(ByteSource& source, SaxSink& sink);

} // namespace roster
