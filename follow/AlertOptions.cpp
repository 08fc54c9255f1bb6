#include "AlertOptions.h"

namespace follow {

AlertRules alertRules(const commandline::ParsedArguments& parsed)
{
    // Every value was checked by the table already.
    AlertRules rules;
    rules.full = parsed.isSet("notify-full");
    for (const commandline::ParsedArguments::Given& given : parsed.given)
        if (given.option->name == "notify-count")
            rules.counts.push_back(
                *parseCountRule(QString::fromLocal8Bit(given.values[0] + " " + given.values[1])));
    if (const auto down = parsed.last("notify-down"))
        rules.down = *parseDuration(QString::fromLocal8Bit(down->front()));
    for (const std::string& name : parsed.values("notify"))
        rules.names.push_back(QString::fromLocal8Bit(name));
    rules.ignoreCase = parsed.isSet("ignore-case");
    if (const auto quiet = parsed.last("quiet-hours"))
        rules.quietHours = parseQuietHours(QString::fromLocal8Bit(quiet->front()));
    return rules;
}

} // namespace follow
