// The floor of the load benchmark: libxml2's SAX2 parse of a file with handlers that do nothing,
// as cheap as any reader of the file through this parser can be.
//
// usage: sax-floor FILE

#include <libxml/parser.h>

#include <cstdio>

namespace {

void startElement(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                  const xmlChar**)
{}

void endElement(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

void characters(void*, const xmlChar*, int) {}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: sax-floor FILE\n", stderr);
        return 2;
    }
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = startElement;
    handler.endElementNs = endElement;
    handler.characters = characters;
    handler.cdataBlock = characters;
    const int result = xmlSAXUserParseFile(&handler, nullptr, argv[1]);
    xmlCleanupParser();
    return result == 0 ? 0 : 1;
}
