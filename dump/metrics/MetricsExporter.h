#pragma once

#include "MetricsExposition.h"
#include "MetricsServer.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

namespace dumpmetrics {

// The rosters' metrics and the server that serves them, kept in step: the owner counts each load
// in with record(), and the next scrape sees it. The rosters are fixed at the start, in the order
// given, each named as the user named it.
class MetricsExporter : public QObject {
    Q_OBJECT

public:
    MetricsExporter(const std::vector<std::string>& rosters, ExpositionOptions options,
                    MetricsServer::Limits limits = {}, QObject* parent = nullptr);

    // As MetricsServer::listen.
    [[nodiscard]] bool listen(const follow::MetricsAddress& address) { return server_.listen(address); }
    [[nodiscard]] quint16 port() const { return server_.port(); }
    [[nodiscard]] QString errorString() const { return server_.errorString(); }

    // A load of the roster at `index` (into the list given at the start).
    void record(std::size_t index, const LoadForMetrics& load);

    [[nodiscard]] const std::vector<RosterMetrics>& rosters() const { return rosters_; }

private:
    void publish();

    std::vector<RosterMetrics> rosters_;
    ExpositionOptions options_;
    MetricsServer server_;
};

} // namespace dumpmetrics
