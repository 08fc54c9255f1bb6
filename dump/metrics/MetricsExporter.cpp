/*
 * Keeps one metrics record per roster and renders all of them afresh into the server's snapshot,
 * at construction and after each counted load, so a scrape reads finished text instead of the
 * records.
 */
#include "MetricsExporter.h"

namespace dumpmetrics {

MetricsExporter::MetricsExporter(const std::vector<std::string>& rosters, ExpositionOptions options,
                                 MetricsServer::Limits limits, QObject* parent)
    : QObject(parent), options_(options), server_(limits)
{
    for (const std::string& name : rosters) {
        RosterMetrics metrics;
        metrics.roster = name;
        rosters_.push_back(std::move(metrics));
    }
    // Before the first load a scrape already sees every roster, down and empty.
    publish();
}

void MetricsExporter::record(std::size_t index, const LoadForMetrics& load)
{
    // An index past the list is ignored: nothing is counted and the snapshot stays.
    if (index >= rosters_.size())
        return;
    recordLoad(rosters_[index], load);
    publish();
}

void MetricsExporter::publish()
{
    server_.setSnapshot(QByteArray::fromStdString(exposition(rosters_, options_)));
}

} // namespace dumpmetrics
