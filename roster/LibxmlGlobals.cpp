#include "LibxmlGlobals.h"

namespace roster {

namespace {

// No external entity and no external DTD, local or remote, is ever loaded.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

} // namespace

void LibxmlGlobals::ensure()
{
    // A function-local static is initialised exactly once, even with threads.
    static const LibxmlGlobals globals;
}

LibxmlGlobals::LibxmlGlobals()
{
    xmlInitParser();
    xmlSetExternalEntityLoader(refuseExternal);
    xmlSetGenericErrorFunc(nullptr, silentError);
    xmlSetStructuredErrorFunc(nullptr, silentStructuredError);
}

void LibxmlGlobals::silentError(void*, const char*, ...) {}

void LibxmlGlobals::silentStructuredError(void*, ErrorArg) {}

} // namespace roster
