#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

namespace roster {

// libxml2 keeps its error reporting and its entity loader in globals. They are
// set once, before the first parse, so that the parser stays quiet on stderr
// and never reads anything but the roster itself.
class LibxmlGlobals {
public:
    // Sets the globals on the first call; safe from any thread.
    static void ensure();

    // libxml2 2.12 made the structured error handler's error const.
#if LIBXML_VERSION >= 21200
    using ErrorArg = const xmlError*;
#else
    using ErrorArg = xmlError*;
#endif

    // For the SAX handler's own error and warning slots.
    static void silentError(void*, const char*, ...);
    static void silentStructuredError(void*, ErrorArg);

private:
    LibxmlGlobals();
};

} // namespace roster
