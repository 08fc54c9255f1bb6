#pragma once

// The roster the recording tests write and rewrite: a well-formed one of players with these
// names (none is an empty server), with the same header each time, so that only the names
// change between loads.

#include <string>
#include <vector>

namespace testsupport {

inline std::string rosterOfNames(const std::vector<std::string>& names)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vardello>\n  <servername>Hvozd</servername>\n"
                      "  <owner>Ota</owner>\n  <maxplayers>64</maxplayers>\n  <players>\n    <playerscount>" +
                      std::to_string(names.size()) + "</playerscount>\n";
    for (const std::string& name : names)
        xml += "    <player><name>" + name +
               "</name><level>10</level><race>1</race><class>1</class>"
               "<zone>Údolí</zone><map>0</map><honor>5</honor></player>\n";
    return xml + "  </players>\n</vardello>\n";
}

} // namespace testsupport
