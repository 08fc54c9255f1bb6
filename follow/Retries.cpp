/*
 * Turns one attempt's outcome into the caller's next step, counting failures across calls.
 */
#include "Retries.h"

#include <QPointer>

namespace follow {

Retries::Next Retries::run(QObject* caller, const std::function<Attempt()>& attempt)
{
    const QPointer<QObject> alive(caller);
    // A reset() inside the attempt makes this copy stale.
    const unsigned generation = generation_;
    const Attempt result = attempt();
    if (!alive || generation != generation_)
        return Next::Abandoned;
    switch (result) {
    case Attempt::Loaded:
        failures_ = 0;
        return Next::Loaded;
    case Attempt::Deferred:
        deferred_ = true;
        return Next::Deferred;
    case Attempt::Failed:
        break;
    }
    // With retries_ at 3, failures one to three give TryAgain, the fourth Failed.
    if (failures_ < retries_) {
        ++failures_;
        return Next::TryAgain;
    }
    failures_ = 0;
    return Next::Failed;
}

} // namespace follow
