/*
 * Runs the XML parser over a path, an opened source or bytes, with a fresh builder for each call
 * that receives the events and yields the tree.
 */
#include "TreeParser.h"

#include "FileSource.h"
#include "MemorySource.h"
#include "TreeBuilder.h"
#include "XmlParser.h"

namespace roster {

XmlTree parseXmlFile(const std::string& path, const BudgetLimits& limits)
{
    FileSource source(path);
    TreeBuilder builder(limits);
    parseXml(source, builder, hotHandlersFor<TreeBuilder>());
    return builder.finish();
}

XmlTree parseXmlSource(FileSource& source, const BudgetLimits& limits)
{
    TreeBuilder builder(limits);
    parseXml(source, builder, hotHandlersFor<TreeBuilder>());
    // Only finish() flushes text still pending, and it moves the tree out, so it comes last.
    return builder.finish();
}

XmlTree parseXmlBytes(std::string_view bytes, const BudgetLimits& limits)
{
    MemorySource source(bytes);
    TreeBuilder builder(limits);
    parseXml(source, builder, hotHandlersFor<TreeBuilder>());
    return builder.finish();
}

} // namespace roster
